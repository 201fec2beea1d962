#include "ProgramRun.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QFile>
#include <QProcess>

// The exit status of a run that ended by a signal, as a shell gives it.
constexpr int kSignalledBase = 128;

struct TProgramRun::Impl : QProcess {};

TProgramRun::TProgramRun() : process_(std::make_unique<Impl>()) {
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  process_->setInputChannelMode(QProcess::ForwardedInputChannel);
  // A watcher that is killed takes its sky with it; the sky saves its settings.
  process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  QObject::connect(process_.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus how) {
    if (Ended) Ended(how == QProcess::NormalExit ? code : kSignalledBase + code);
  });
  QObject::connect(process_.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart && Ended) Ended(-1);
  });
}

TProgramRun::~TProgramRun() {
  // Not killed: it ends as asked, with its settings saved, and is waited for.
  if (Running()) {
    process_->terminate();
    process_->waitForFinished(-1);
  }
}

void TProgramRun::Start(const std::string& path, const std::vector<std::string>& without) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const std::string& name : without) environment.remove(QString::fromStdString(name));
  process_->setProcessEnvironment(environment);
  process_->start(QFile::decodeName(QByteArray::fromStdString(path)), {});
}

bool TProgramRun::Running() const { return process_->state() != QProcess::NotRunning; }

void TProgramRun::Terminate() {
  if (Running()) process_->terminate();
}
