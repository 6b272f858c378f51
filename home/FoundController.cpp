#include "home/FoundController.h"

void FoundController::viewDidLoad()
{
    setTitle(QStringLiteral("发现"));
}
