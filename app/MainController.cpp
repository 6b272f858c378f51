#include "app/MainController.h"

#include <QLabel>
#include <QVBoxLayout>

void MainController::viewDidLoad()
{
    setTitle(QStringLiteral("首页"));
    auto *label = new QLabel(QStringLiteral("Velmora"), view());
    label->setObjectName(QStringLiteral("mainPlaceholder"));
    label->setAlignment(Qt::AlignCenter);
    auto *column = new QVBoxLayout(view());
    column->addWidget(label);
}

void MainController::networkChanged(ConnectionState state)
{
    m_connectionState = state;
}
