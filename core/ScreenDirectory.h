#pragma once

#include <QDebug>

#include <functional>
#include <typeinfo>

class NavigationController;
class ViewController;

// How one subsystem opens another's screen without including it: the opener names what it
// wants with a request of core/Screens.h ("chat with X", "profile of Y", "city picker"), and the
// maker its subsystem registered builds the screen. app/ registers every subsystem's makers at
// start-up; a test registers the ones it needs. A request without a maker opens nothing.
//
// Makers are registered and used on the main thread.
class ScreenDirectory {
public:
    ScreenDirectory() = delete;

    template<typename Request>
    using Maker = std::function<ViewController *(const Request &)>;

    // Puts `maker` in place of the one registered for `Request`; an empty one removes it.
    template<typename Request>
    static void provide(Maker<Request> maker)
    {
        slot<Request>() = std::move(maker);
    }

    template<typename Request>
    static bool provides()
    {
        return bool(slot<Request>());
    }

    // A new screen for `request`, not shown yet; nullptr when no maker is registered for it.
    template<typename Request>
    static ViewController *make(const Request &request)
    {
        const Maker<Request> &maker = slot<Request>();
        if (!maker) {
            qWarning().noquote() << "no screen registered for" << typeid(Request).name();
            return nullptr;
        }
        return maker(request);
    }

    // Makes the screen and pushes it on `navigation`; nullptr (and nothing made) without a
    // navigation stack or a maker.
    template<typename Request>
    static ViewController *push(NavigationController *navigation, const Request &request, bool animated = true)
    {
        return navigation ? pushMade(navigation, make(request), animated) : nullptr;
    }

private:
    template<typename Request>
    static Maker<Request> &slot()
    {
        static Maker<Request> maker;
        return maker;
    }

    static ViewController *pushMade(NavigationController *navigation, ViewController *screen, bool animated);
};
