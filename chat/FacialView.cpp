#include "chat/FacialView.h"

#include "chat/Emoji.h"
#include "chat/FacialViewDelegate.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/ViewTag.h"

FacialView::FacialView(QWidget *parent)
    : QWidget(parent)
    , m_faces(Emoji::allEmoji())
{
}

void FacialView::loadFacialView(int, const QSize &)
{
    const double w = width() / 8.0;
    const double h = height() / 5.0;
    const auto cell = [](double x, double y, double cw, double ch) {
        return QRect(int(x), int(y), int(cw), int(ch));
    };

    auto *deleteKey = new ControlButton(this);
    deleteKey->setGeometry(cell(7 * w, 4 * h, w, h));
    deleteKey->setImage(ImageLibrary::named(QStringLiteral("faceDelete")));
    ViewTag::set(deleteKey, DeleteKeyTag);
    connect(deleteKey, &ControlButton::touchUpInside, this, [this] { selected(DeleteKeyTag); });

    auto *send = new ControlButton(this);
    send->setGeometry(cell(6 * w - 10, 4 * h + 5, w + 10, h - 10));
    send->setTitle(Localization::text("send"));
    send->setBackgroundColor(QColor(10, 82, 104));
    connect(send, &ControlButton::touchUpInside, this, [this] {
        if (m_delegate)
            m_delegate->sendFace();
    });

    QFont emoji(QStringLiteral("Noto Color Emoji"));
    emoji.setPixelSize(29);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int index = row * 8 + column;
            if (index >= m_faces.size())
                break;
            auto *face = new ControlButton(this);
            face->setGeometry(cell(column * w, row * h, w, h));
            face->setFont(emoji);
            face->setTitle(m_faces[index]);
            ViewTag::set(face, index);
            connect(face, &ControlButton::touchUpInside, this, [this, index] { selected(index); });
        }
    }
}

void FacialView::selected(int tag)
{
    if (!m_delegate)
        return;
    if (tag == DeleteKeyTag)
        m_delegate->deleteSelected(QString());
    else if (tag >= 0 && tag < m_faces.size())
        m_delegate->selectedFacialView(m_faces[tag]);
}
