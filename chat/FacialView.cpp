/*
 * Lays out the face panel as an 8 by 5 grid of buttons, one per face from the Emoji list up to 40,
 * with the send button and the delete key in the bottom row. loadFacialView creates the buttons
 * and layoutGrid places them, and every resize places them again from the current size. Face and
 * delete taps go through selected, send goes straight to the delegate, and no tap reports anything
 * while no delegate is set.
 */
#include "chat/FacialView.h"

#include "chat/Emoji.h"
#include "chat/FacialViewDelegate.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ControlButton.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/ViewTag.h"

FacialView::FacialView(QWidget *parent)
    : QWidget(parent)
    , m_faces(Emoji::allEmoji())
{
}

void FacialView::loadFacialView(int, const QSize &)
{
    // The delete key carries DeleteKeyTag, which lies outside the face index range, so selected
    // can tell it apart from any face.
    auto *deleteKey = new ControlButton(this);
    deleteKey->setImage(ImageLibrary::named(QStringLiteral("faceDelete")));
    ViewTag::set(deleteKey, DeleteKeyTag);
    connect(deleteKey, &ControlButton::touchUpInside, this, [this] { selected(DeleteKeyTag); });
    m_deleteKey = deleteKey;

    auto *send = new ControlButton(this);
    send->setTitle(Localization::text("send"));
    send->setBackgroundColor(QColor(10, 82, 104));
    connect(send, &ControlButton::touchUpInside, this, [this] {
        if (m_delegate)
            m_delegate->sendFace();
    });
    m_sendButton = send;

    // One colour-emoji font at size 29 is shared by every face button.
    const QFont emoji = TextLayout::withColourEmoji(TextLayout::systemFont(29));
    // Faces beyond kColumns * kRows (40) get no button; the index doubles as the button's tag and
    // as the position in m_faces that selected looks up.
    for (int index = 0; index < qMin(int(m_faces.size()), kColumns * kRows); ++index) {
        auto *face = new ControlButton(this);
        face->setFont(emoji);
        face->setTitle(m_faces[index]);
        ViewTag::set(face, index);
        connect(face, &ControlButton::touchUpInside, this, [this, index] { selected(index); });
        m_faceButtons.append(face);
    }
    // Places the new buttons at once, in case no resize follows.
    layoutGrid();
}

// The cells share the view's size, whatever it is by the time it is shown.
void FacialView::layoutGrid()
{
    // Before loadFacialView has run there are no buttons to place.
    if (!m_deleteKey)
        return;
    // Cell sizes stay fractional until each rectangle is cut: for a 320 by 200 view w and h are
    // both 40, so face 9 lands at column 1, row 1, at (40, 40).
    const double w = width() / double(kColumns);
    const double h = height() / double(kRows);
    const auto cell = [](double x, double y, double cw, double ch) { return QRect(int(x), int(y), int(cw), int(ch)); };
    m_deleteKey->setGeometry(cell(7 * w, 4 * h, w, h));
    // The send button covers column 6 of the last row, widened 10 pixels to the left and inset 5
    // pixels at top and bottom.
    m_sendButton->setGeometry(cell(6 * w - 10, 4 * h + 5, w + 10, h - 10));
    for (int index = 0; index < m_faceButtons.size(); ++index)
        m_faceButtons[index]->setGeometry(cell(index % kColumns * w, index / kColumns * h, w, h));
}

void FacialView::resizeEvent(QResizeEvent *)
{
    layoutGrid();
}

void FacialView::selected(int tag)
{
    if (!m_delegate)
        return;
    // Tags that are neither the delete key nor a valid face index are dropped.
    if (tag == DeleteKeyTag)
        m_delegate->deleteSelected(QString());
    else if (tag >= 0 && tag < m_faces.size())
        m_delegate->selectedFacialView(m_faces[tag]);
}
