#pragma once

#include <gst/gst.h>

#include <concepts>
#include <memory>
#include <type_traits>

// One reference of a GStreamer or GLib value, given back when the handle goes: what a function
// holds is what its handles hold, and nothing is dropped by hand.
//
//   GstHandle<GstElement> bin(...);                 // the kinds below give theirs back themselves
//   GstHandle<GstWebRTCRTPReceiver, gst_object_unref> receiver;  // any other kind names how

// The GstObjects whose structure is known here: elements, pads, buses.
template<typename T>
concept GstObjectKind = std::is_same_v<T, GstObject> || requires(T *value) {
    { &value->object } -> std::same_as<GstObject *>;
};

template<typename T>
void gstRelease(T *value)
{
    if constexpr (std::is_same_v<T, GstCaps>)
        gst_caps_unref(value);
    else if constexpr (std::is_same_v<T, GstSample>)
        gst_sample_unref(value);
    else if constexpr (std::is_same_v<T, GstBuffer>)
        gst_buffer_unref(value);
    else if constexpr (std::is_same_v<T, GstMessage>)
        gst_message_unref(value);
    else if constexpr (std::is_same_v<T, GstPromise>)
        gst_promise_unref(value);
    else if constexpr (std::is_same_v<T, GError>)
        g_error_free(value);
    else if constexpr (std::is_same_v<T, gchar>)
        g_free(value);
    else if constexpr (std::is_same_v<T, GArray>)
        g_array_unref(value);
    else if constexpr (std::is_same_v<T, GObject>)
        g_object_unref(value);
    else if constexpr (GstObjectKind<T>)
        gst_object_unref(value);
    else
        static_assert(GstObjectKind<T>, "name how this kind is given back: GstHandle<T, release>");
}

template<auto Release>
struct GstDrop {
    template<typename T>
    void operator()(T *value) const
    {
        Release(value);
    }
};

template<typename T, auto Release = &gstRelease<T>>
using GstHandle = std::unique_ptr<T, GstDrop<Release>>;

// A property that is a reference (an element, a string, a boxed value): the handle owns it.
template<typename T, auto Release = &gstRelease<T>>
GstHandle<T, Release> gstProperty(gpointer object, const char *name)
{
    T *value = nullptr;
    g_object_get(object, name, &value, nullptr);
    return GstHandle<T, Release>(value);
}

// A new reference of a GstObject for a handle of its own.
template<typename T>
GstHandle<T> gstRef(T *object)
{
    return GstHandle<T>(object ? static_cast<T *>(gst_object_ref(object)) : nullptr);
}

// A value a function hands back through an out-parameter: the handle takes it over once the
// call's full expression ends.
//   GstHandle<GError> error; gst_...(..., gstOut(error));
template<typename T, auto Release>
class GstOut {
public:
    explicit GstOut(GstHandle<T, Release> &handle)
        : m_handle(handle)
    {
    }
    ~GstOut() { m_handle.reset(m_value); }
    GstOut(const GstOut &) = delete;
    GstOut &operator=(const GstOut &) = delete;
    operator T **() { return &m_value; }

private:
    GstHandle<T, Release> &m_handle;
    T *m_value = nullptr;
};

template<typename T, auto Release>
GstOut<T, Release> gstOut(GstHandle<T, Release> &handle)
{
    return GstOut<T, Release>(handle);
}
