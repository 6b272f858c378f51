/*
 * Holds a reuse identifier and a content widget that fills the cell. The text label is made only
 * on first use, inside that widget, and resizeEvent keeps both the widget and the label matched to
 * the cell's size.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/PlainLabel.h"

#include <QLabel>

namespace {
constexpr int kTextInset = 15;
}

TableViewCell::TableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new QWidget(this))
{
}

QLabel *TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = new PlainLabel(m_contentView);
        // The label is sized when it is made, since resizeEvent only resizes a label that exists;
        // cells narrower than 30 give it zero width.
        m_textLabel->setGeometry(kTextInset, 0, qMax(0, width() - 2 * kTextInset), height());
        m_textLabel->show();
    }
    return m_textLabel;
}

void TableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_contentView->setGeometry(rect());
    if (m_textLabel)
        m_textLabel->setGeometry(kTextInset, 0, qMax(0, width() - 2 * kTextInset), height());
}
