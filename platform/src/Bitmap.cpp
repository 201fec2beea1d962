#include "Bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "Place.h"
#include "SysUtils.h"
#include "Unicode.h"

namespace {

// Four times as wide as the largest sky worth showing, small enough that a forged header
// cannot make us allocate more than a few tens of megabytes.
constexpr qint64 kMaxPixels = 4096LL * 4096;
constexpr int kAllocationLimitMb = 128;

const char* const kNotValid = "Bitmap image is not valid";

std::uint32_t Le(const QByteArray& data, int at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
  return v;
}

// Uncompressed pixel data must all be in the file: Qt's reader would quietly
// return a picture with the missing rows left black.
bool HoldsAllPixels(const QByteArray& file) {
  if (file.size() < 26 || file[0] != 'B' || file[1] != 'M') return false;
  const std::uint32_t offset = Le(file, 10, 4);
  const std::uint32_t headerSize = Le(file, 14, 4);
  qint64 width = 0, height = 0, bits = 0, compression = 0;
  if (headerSize == 12) {
    width = Le(file, 18, 2);
    height = Le(file, 20, 2);
    bits = Le(file, 24, 2);
  } else if (headerSize >= 40 && file.size() >= 34) {
    width = static_cast<std::int32_t>(Le(file, 18, 4));
    height = static_cast<std::int32_t>(Le(file, 22, 4));
    bits = Le(file, 28, 2);
    compression = Le(file, 30, 4);
  } else {
    return false;
  }
  if (width <= 0 || height == 0) return false;
  if (height < 0) height = -height;
  if (width * height > kMaxPixels) return false;
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  if (!uncompressed) return true;
  const qint64 rowBytes = (width * bits + 31) / 32 * 4;
  return offset + rowBytes * height <= file.size();
}

}  // namespace

struct TBitmap::Image {
  QImage pixels;
};

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::LoadFromFile(const std::string& name) {
  // Only a regular file is a picture: a FIFO would hold the start-up for ever and a
  // device feed it without end. Opening does not wait for a FIFO's writer.
  const int fd = TPlace(name).Open(O_RDONLY | O_NONBLOCK);
  struct stat st{};
  QFile file;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    throw EFOpenError("Cannot open file " + name);
  }
  if (st.st_size > kMaxPixels * 4 + 65536) throw EInvalidGraphic(kNotValid);
  const QByteArray data = file.readAll();
  if (!HoldsAllPixels(data)) throw EInvalidGraphic(kNotValid);

  QBuffer buffer;
  buffer.setData(data);
  QImageReader reader(&buffer, "bmp");
  reader.setAutoDetectImageFormat(false);
  reader.setAllocationLimit(kAllocationLimitMb);
  QImage image = reader.read();
  if (image.isNull()) throw EInvalidGraphic(kNotValid);

  auto loaded = std::make_unique<Image>();
  loaded->pixels = image.convertToFormat(QImage::Format_RGB32);
  image_ = std::move(loaded);
  width_ = image_->pixels.width();
  height_ = image_->pixels.height();
  rows_ = reinterpret_cast<const std::uint32_t*>(image_->pixels.constBits());
  stride_ = static_cast<std::size_t>(image_->pixels.bytesPerLine()) / 4;
}
