/*
 * Registers the MyQrCard maker, which builds a QR card page with no name or avatar set.
 */
#include "member/MemberScreens.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "member/My_QrCodeController.h"

void MemberScreens::registerMakers()
{
    ScreenDirectory::provide<Screen::MyQrCard>([](const Screen::MyQrCard &) -> ViewController * { return new My_QrCodeController; });
}
