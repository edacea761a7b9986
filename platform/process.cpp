/*
 * Hands documents to the desktop through Qt and runs programs either detached or under the
 * caller's wait.
 */
#include "process.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {
QStringList toList(const std::vector<std::string>& args) {
    QStringList l;
    for (const auto& a : args)
        l << QString::fromStdString(a);
    return l;
}
} // namespace

bool ShellOpen(const std::string& target) {
    if (target.empty())
        return false;
    QString t = QString::fromStdString(target);
    // An existing path wins over reading the text as a URL; it is made absolute since a file URL
    // needs a full path.
    QUrl url = QFileInfo::exists(t) ? QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath()) : QUrl(t);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workDir) {
    if (program.empty())
        return false;
    return QProcess::startDetached(QString::fromStdString(program), toList(args),
                                   QString::fromStdString(workDir));
}

bool RunAndWait(const std::string& program, const std::vector<std::string>& args, int& exitCode,
                int timeoutMs, const std::string& workDir) {
    // Set first, so that a false result leaves -1 and not an old status.
    exitCode = -1;
    if (program.empty())
        return false;
    QProcess p;
    if (!workDir.empty())
        p.setWorkingDirectory(QString::fromStdString(workDir));
    // The child writes straight to this process's output and error streams, so no pipe has to be
    // read while waiting.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QString::fromStdString(program), toList(args));
    if (!p.waitForStarted(10000))
        return false;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Gives the killed child up to two seconds to end before p is destroyed.
        p.waitForFinished(2000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return false;
    exitCode = p.exitCode();
    return true;
}
