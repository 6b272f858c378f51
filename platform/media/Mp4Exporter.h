#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Turns a picked movie into an H.264/AAC MP4 file fit for sending, by the ffmpeg program,
// without blocking the UI thread. The output is a new file in the app's caches; the input is
// never written. Where ffmpeg is missing, or it fails, the completion gets an empty path.
class Mp4Exporter : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const QString &mp4Path)>;

    explicit Mp4Exporter(QObject *parent = nullptr);
    static Mp4Exporter *shared();

    // The program run; "ffmpeg" found on the PATH unless a test puts a stand-in here.
    static QString program();
    static void setProgram(const QString &program);

    // Where the MP4 files are made.
    static QString outputFolder();

    // The completion runs once on the UI thread while `context` lives.
    void exportToMp4(const QString &inputPath, QObject *context, Completion completion);

private:
    QString m_program = QStringLiteral("ffmpeg");
};
