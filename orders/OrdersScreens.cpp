/*
 * Registers one maker per order-screen request type with ScreenDirectory. Each maker creates a new
 * controller and copies the request's fields onto it, so the controller has its inputs before it
 * is shown. Screens opened with no input are created bare.
 */
#include "orders/OrdersScreens.h"

#include "core/ScreenDirectory.h"
#include "core/Screens.h"
#include "orders/AddressListController.h"
#include "orders/My_OrderController.h"
#include "orders/Order_CardController.h"
#include "orders/Order_MallController.h"
#include "orders/Order_TeacherController.h"
#include "orders/SetCityController.h"

void OrdersScreens::registerMakers()
{
    using namespace Screen;
    ScreenDirectory::provide<HallBooking>([](const HallBooking &request) -> ViewController * {
        auto *booking = new Order_CardController;
        booking->setCardId(request.cardId);
        booking->setServicePackageValue(request.servicePackageValue);
        return booking;
    });
    // Only the teacher id is passed; the page fetches everything else about the teacher itself.
    ScreenDirectory::provide<TeacherBooking>([](const TeacherBooking &request) -> ViewController * {
        auto *booking = new Order_TeacherController;
        booking->setTeacherId(request.teacherId);
        return booking;
    });
    ScreenDirectory::provide<MallOrder>([](const MallOrder &request) -> ViewController * {
        auto *order = new Order_MallController;
        order->setProductId(request.productId);
        order->setProductName(request.productName);
        order->setProductPrice(request.productPrice);
        order->setProductCount(request.productCount);
        return order;
    });
    ScreenDirectory::provide<MyOrders>([](const MyOrders &) -> ViewController * { return new My_OrderController; });
    ScreenDirectory::provide<AddressList>([](const AddressList &) -> ViewController * { return new AddressListController; });
    ScreenDirectory::provide<CityPicker>([](const CityPicker &request) -> ViewController * {
        auto *picker = new SetCityController;
        // The delegate is attached only when the request carries its lifetime object, which the
        // picker checks before every callback.
        if (request.delegateLifetime)
            picker->setSetCityDelegate(request.delegateLifetime, request.delegate);
        // The default city is always set, even when empty; the picker shows it only when it is
        // non-empty.
        picker->setDefaultCity(request.defaultCity);
        return picker;
    });
}
