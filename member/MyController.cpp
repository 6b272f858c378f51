#include "member/MyController.h"

void MyController::viewDidLoad()
{
    setTitle(QStringLiteral("我的"));
}
