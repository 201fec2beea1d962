#include "Bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "Place.h"
#include "SysUtils.h"

namespace {

// Four times as wide as the largest sky worth showing, small enough that a forged header
// cannot make us allocate more than a few tens of megabytes.
constexpr qint64 kMaxPixels = 4096LL * 4096;
constexpr int kAllocationLimitMb = 128;
// The largest file such a picture takes: four bytes a pixel, and room for headers
// and a palette.
constexpr qsizetype kMaxFileBytes = kMaxPixels * 4 + 65536;

const char* const kNotValid = "Bitmap image is not valid";

// The BMP headers as far as the pixel check reads them, little-endian as in the file.
static_assert(std::endian::native == std::endian::little, "BMP headers are little-endian");
#pragma pack(push, 1)
struct FileHeader {
  char magic[2];  // "BM"
  std::uint32_t fileSize;
  std::uint32_t reserved;
  std::uint32_t pixelsOffset;
};
// The 12-byte header of the oldest files.
struct CoreHeader {
  std::uint32_t size;
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t planes;
  std::uint16_t bitsPerPixel;
};
// The start of the 40-byte header and of every later, longer one.
struct InfoHeader {
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;  // negative for rows stored top-down
  std::uint16_t planes;
  std::uint16_t bitsPerPixel;
  std::uint32_t compression;
};
#pragma pack(pop)
static_assert(sizeof(FileHeader) == 14 && offsetof(FileHeader, pixelsOffset) == 10);
static_assert(sizeof(CoreHeader) == 12 && offsetof(CoreHeader, bitsPerPixel) == 10);
static_assert(sizeof(InfoHeader) == 20 && offsetof(InfoHeader, height) == 8 &&
              offsetof(InfoHeader, bitsPerPixel) == 14 && offsetof(InfoHeader, compression) == 16);

constexpr std::uint32_t kCoreHeaderSize = sizeof(CoreHeader);
constexpr std::uint32_t kInfoHeaderSize = 40;

// The compressions whose pixel data is stored row by row, uncompressed.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

template <class Header>
Header ReadAt(const QByteArray& file, qsizetype at) {
  Header header;
  std::memcpy(&header, file.constData() + at, sizeof header);
  return header;
}

// NOTE: Uncompressed pixel data must all be in the file: Qt's reader would quietly
// return a picture with the missing rows left black.
bool HoldsAllPixels(const QByteArray& file) {
  constexpr qsizetype kDib = sizeof(FileHeader);
  if (file.size() < kDib + qsizetype{sizeof(CoreHeader)}) return false;
  const auto head = ReadAt<FileHeader>(file, 0);
  if (head.magic[0] != 'B' || head.magic[1] != 'M') return false;
  const auto headerSize = ReadAt<std::uint32_t>(file, kDib);
  qint64 width = 0, height = 0, bits = 0, compression = kRgb;
  if (headerSize == kCoreHeaderSize) {
    const auto core = ReadAt<CoreHeader>(file, kDib);
    width = core.width;
    height = core.height;
    bits = core.bitsPerPixel;
  } else if (headerSize >= kInfoHeaderSize && file.size() >= kDib + qsizetype{sizeof(InfoHeader)}) {
    const auto info = ReadAt<InfoHeader>(file, kDib);
    width = info.width;
    height = info.height;
    bits = info.bitsPerPixel;
    compression = info.compression;
  } else {
    return false;
  }
  if (width <= 0 || height == 0) return false;
  if (height < 0) height = -height;
  if (width * height > kMaxPixels) return false;
  const bool uncompressed =
      compression == kRgb || compression == kBitFields || compression == kAlphaBitFields;
  if (!uncompressed) return true;
  const qint64 rowBytes = (width * bits + 31) / 32 * 4;
  return head.pixelsOffset + rowBytes * height <= file.size();
}

// The file's bytes to its end, or to one byte past `limit`, whatever its size
// says: a file of /proc says 0 and may give gigabytes. A read that fails ends
// them there.
QByteArray ReadUpTo(int fd, qsizetype limit) {
  constexpr qsizetype kChunk = 1 << 16;
  QByteArray data;
  while (data.size() <= limit) {
    const qsizetype had = data.size();
    data.resize(had + std::min(kChunk, limit + 1 - had));
    const ssize_t n = ::read(fd, data.data() + had, static_cast<std::size_t>(data.size() - had));
    data.resize(had + std::max<qsizetype>(n, 0));
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  return data;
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
  TDescriptor fd = TPlace(name).Open(O_RDONLY | O_NONBLOCK);
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw EFOpenError("Cannot open file ", name);
  }
  const QByteArray data = ReadUpTo(fd.Get(), kMaxFileBytes);
  if (data.size() > kMaxFileBytes || !HoldsAllPixels(data)) throw EInvalidGraphic(kNotValid, name);

  QBuffer buffer;
  buffer.setData(data);
  QImageReader reader(&buffer, "bmp");
  reader.setAutoDetectImageFormat(false);
  reader.setAllocationLimit(kAllocationLimitMb);
  QImage image = reader.read();
  if (image.isNull()) throw EInvalidGraphic(kNotValid, name);

  auto loaded = std::make_unique<Image>();
  loaded->pixels = image.convertToFormat(QImage::Format_RGB32);
  image_ = std::move(loaded);
  width_ = image_->pixels.width();
  height_ = image_->pixels.height();
  rows_ = reinterpret_cast<const std::uint32_t*>(image_->pixels.constBits());
  stride_ = static_cast<std::size_t>(image_->pixels.bytesPerLine()) / 4;
}

void TBitmap::FreeImage() {
  rows_ = nullptr;
  stride_ = 0;
  image_.reset();
}
