#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

// An avatar tile with the account's display name in a strip along its bottom: the chosen
// buddies of the contact chooser, the member grids of the group screens.
class EMRemarkImageView : public QWidget {
    Q_OBJECT
public:
    explicit EMRemarkImageView(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    // A messaging user name: its cached nickname and avatar are shown.
    QString remark() const { return m_remark; }
    void setRemark(const QString &remark);
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing) { m_editing = editing; }

    QLabel *imageView() const { return m_imageView; }
    QLabel *remarkLabel() const { return m_remarkLabel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_imageView;
    QLabel *m_remarkLabel;
    QPixmap m_image;
    QString m_remark;
    int m_index = 0;
    bool m_editing = false;
};
