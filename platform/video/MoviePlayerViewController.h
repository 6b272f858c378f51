#pragma once

#include "platform/ui/ViewController.h"

#include <QImage>
#include <QUrl>

class QLabel;
class QMediaPlayer;
class QPushButton;
class QWidget;

// The system's full-screen movie player: plays a file as it appears, with a Done button that
// stops it and closes the screen. Sound goes to the default output only where one exists; a
// file that cannot be played shows why.
class MoviePlayerViewController : public ViewController {
    Q_OBJECT
public:
    // initWithContentURL:
    explicit MoviePlayerViewController(const QUrl &contentURL, QObject *parent = nullptr);
    ~MoviePlayerViewController() override;

    QUrl contentURL() const { return m_contentURL; }
    QMediaPlayer *moviePlayer() const { return m_player; }
    // The error shown; empty while the file plays.
    QString errorText() const;
    QPushButton *doneButton() const { return m_done; }
    // The frame on screen; null before the first.
    QImage currentFrame() const;

Q_SIGNALS:
    // The movie played to its end (the screen stays until Done).
    void playbackDidFinish();

protected:
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showError();

    QUrl m_contentURL;
    QMediaPlayer *m_player = nullptr;
    QWidget *m_videoView = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_done = nullptr;
};
