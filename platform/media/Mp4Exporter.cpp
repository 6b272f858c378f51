/*
 * Converts a movie file to MP4 by running an external program in a QProcess. The program name is
 * held on one shared instance, where it can be replaced. exportToMp4 picks a fresh file name in
 * the caches folder, starts the process and reports through a completion that fires only while the
 * caller's context object still exists. The finished signal decides success, and errorOccurred
 * covers a process that never starts.
 */
#include "platform/media/Mp4Exporter.h"

#include "platform/foundation/AppEnvironment.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/SharedInstance.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

Mp4Exporter::Mp4Exporter(QObject *parent)
    : QObject(parent)
{
}

Mp4Exporter *Mp4Exporter::shared()
{
    return SharedInstance<Mp4Exporter>::holder().get();
}

QString Mp4Exporter::program()
{
    return shared()->m_program;
}

void Mp4Exporter::setProgram(const QString &program)
{
    // An empty name restores the default instead of leaving nothing to run.
    shared()->m_program = program.isEmpty() ? QStringLiteral("ffmpeg") : program;
}

QString Mp4Exporter::outputFolder()
{
    return AppPaths::cachesPath() + QStringLiteral("/movies");
}

void Mp4Exporter::exportToMp4(const QString &inputPath, QObject *context, Completion completion)
{
    // The process outlives this call, so the guard drops the completion silently once `context` is
    // destroyed.
    const QPointer<QObject> guard = context;
    const auto finish = [guard, completion](const QString &path) {
        if (guard && completion)
            completion(path);
    };
    if (!QFileInfo(inputPath).isFile()) {
        // Queued, so the completion runs only after exportToMp4 has returned, just as it does on
        // the asynchronous path.
        QMetaObject::invokeMethod(this, [finish] { finish(QString()); }, Qt::QueuedConnection);
        return;
    }
    // A file of its own: a picked ".mp4" is never overwritten by its own conversion.
    const QString folder = outputFolder();
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces)
        + QStringLiteral(".mp4");

    auto *process = new QProcess(this);
    process->setProgram(program());
    // Highest quality the encoder offers at a sensible size; the index first, for streaming.
    process->setArguments({QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), inputPath,
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"), QStringLiteral("18"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                           QStringLiteral("-movflags"), QStringLiteral("+faststart"), output});
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProcessEnvironment(AppEnvironment::forChildren());
    connect(process, &QProcess::finished, this, [process, output, finish](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // Success needs a normal exit, exit code 0 and a non-empty output file. Anything else
        // removes the partial output and reports an empty path.
        const bool ok = status == QProcess::NormalExit && code == 0 && QFileInfo(output).size() > 0;
        if (ok) {
            qDebug("completed.");
        } else {
            // The channels are merged, so readAll returns the program's combined output; only the
            // last 400 bytes of it are logged.
            qWarning().noquote() << "failed, error:" << process->readAll().right(400);
            QFile::remove(output);
        }
        finish(ok ? output : QString());
    });
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by finished, which reports them. A process
        // that never started gets no finished signal, so only that case ends here.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        qWarning().noquote() << "failed, error:" << process->errorString();
        finish(QString());
    });
    process->start();
}
