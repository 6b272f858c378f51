/*
 * A contact row widget: a 34×34 head image, a one-line name that elides on the right, and a
 * 1-pixel separator, all placed again on every resize. The name and head image come from the
 * username through HeadImage, with a stock picture until setImage supplies one. reportLongPresses
 * watches one list's viewport for long presses. It finds the cell under the press and calls its
 * longPressBegan, which passes the cell's index path to the delegate.
 */
#include "core/BaseTableViewCell.h"

#include "core/HeadImage.h"
#include "platform/ui/ElidingLabel.h"
#include "platform/ui/ImageLibrary.h"
#include "platform/ui/LongPressRecognizer.h"
#include "platform/ui/PlainLabel.h"
#include "platform/ui/TextLayout.h"

#include <QAbstractItemView>
#include <QLabel>

#include <memory>

BaseTableViewCell::BaseTableViewCell(QWidget *parent)
    : QWidget(parent)
    , m_imageView(new PlainLabel(this))
    , m_textLabel(new ElidingLabel(this))
    , m_bottomLineView(new QWidget(this))
{
    setObjectName(QStringLiteral("BaseTableViewCell"));
    // Opaque white whatever style sheet the list carries: the row's own text lies beneath.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#BaseTableViewCell { background: white; }"));
    m_imageView->setScaledContents(true);
    // One line: a name longer than the row ends in "…".
    m_textLabel->setElideMode(Qt::ElideRight);
    m_textLabel->setFont(TextLayout::rowFont());
    m_textLabel->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_bottomLineView->setStyleSheet(QStringLiteral("background: rgba(207, 210, 213, 0.7);"));
}

void BaseTableViewCell::reportLongPresses(QAbstractItemView *table)
{
    QWidget *viewport = table->viewport();
    // The watch is the viewport's child; the callback finds it again for where the press was.
    auto watch = std::make_shared<QPointer<LongPressRecognizer>>();
    *watch = new LongPressRecognizer(viewport, [table = QPointer<QAbstractItemView>(table), watch] {
        if (!table || !*watch)
            return;
        // pressedAt is in global coordinates and is mapped into the viewport for indexAt.
        const QModelIndex index = table->indexAt(table->viewport()->mapFromGlobal((*watch)->pressedAt()));
        QWidget *row = index.isValid() ? table->indexWidget(index) : nullptr;
        auto *cell = qobject_cast<BaseTableViewCell *>(row);
        // The index widget may wrap the cell, so its descendants are searched as well.
        if (!cell && row)
            cell = row->findChild<BaseTableViewCell *>();
        if (cell)
            cell->longPressBegan();
    });
}

void BaseTableViewCell::setImage(const QPixmap &image)
{
    m_image = image;
    m_imageView->setPixmap(image);
}

void BaseTableViewCell::setUsername(const QString &username)
{
    m_username = username;
    HeadImage::setTextWithUsername(m_textLabel, username);
    // The stock "chatListCellHead" picture is used until setImage gives a non-null image.
    HeadImage::imageWithUsername(m_imageView, username,
                                 m_image.isNull() ? ImageLibrary::named(QStringLiteral("chatListCellHead")) : m_image);
}

void BaseTableViewCell::longPressBegan()
{
    // Without a delegate or a valid index path the press is dropped.
    if (BaseTableCellDelegate *target = delegate(); target && m_indexPath.isValid())
        target->cellImageViewLongPressAtIndexPath(m_indexPath);
}

void BaseTableViewCell::resizeEvent(QResizeEvent *)
{
    m_imageView->setGeometry(10, 8, 34, 34);
    // The text starts at 54, which is 10 margin plus 34 image plus 10 gap. Its width is clamped at
    // 0, so a row 320 wide with an inset of 10 gives 256.
    m_textLabel->setGeometry(54, 0, qMax(0, width() - 54 - textRightInset()), height());
    m_bottomLineView->setGeometry(0, height() - 1, width(), 1);
}
