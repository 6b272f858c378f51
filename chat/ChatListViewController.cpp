#include "chat/ChatListViewController.h"

#include <QLabel>
#include <QVBoxLayout>

void ChatListViewController::viewDidLoad()
{
    setTitle(QStringLiteral("消息"));
    m_networkState = new QLabel(QStringLiteral("网络连接已断开"), view());
    m_networkState->setObjectName(QStringLiteral("networkStateRow"));
    m_networkState->setAlignment(Qt::AlignCenter);
    m_networkState->setFixedHeight(44);
    m_networkState->setStyleSheet(QStringLiteral("background: #ffe0e0; color: #454545;"));
    m_networkState->setVisible(m_networkStateRow);
    auto *column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_networkState);
    column->addStretch();
}

void ChatListViewController::refreshDataSource()
{
    ++m_refreshCount;
    hideHud();
}

void ChatListViewController::isConnect(bool connected)
{
    showNetworkStateRow(!connected);
}

void ChatListViewController::networkChanged(ConnectionState state)
{
    showNetworkStateRow(state == ConnectionState::Disconnected);
}

void ChatListViewController::showNetworkStateRow(bool shown)
{
    m_networkStateRow = shown;
    if (m_networkState)
        m_networkState->setVisible(shown);
}
