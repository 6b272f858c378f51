// A program that leaks on purpose, for tst_leakcanary: what the leak checker must still see with
// the suppressions in force.
//   velmora_tests_platform_call leak-canary none|glib-string|openssl-key
// It runs a few buffers through a GStreamer pad probe of ours, which is handed the pad's name,
// and has OpenSSL make it a key: "none" frees both, "glib-string" drops the name, "openssl-key"
// the key.
#include "tests/support/TestPrograms.h"

#include <gst/gst.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {
bool leakName = false;

GstPadProbeReturn namingProbe(GstPad *pad, GstPadProbeInfo *, gpointer)
{
    gchar *name = gst_object_get_name(GST_OBJECT(pad));
    std::printf("probe on %s\n", name);
    if (!leakName)
        g_free(name);
    return GST_PAD_PROBE_REMOVE;
}

bool runProbedPipeline()
{
    GstElement *pipeline = gst_parse_launch("audiotestsrc name=source num-buffers=3 ! fakesink", nullptr);
    if (!pipeline)
        return false;
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    GstPad *pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, namingProbe, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(source);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

bool makeKeyHere(bool leak)
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    std::printf("key of %d bits\n", key ? EVP_PKEY_get_bits(key) : 0);
    const bool made = key != nullptr;
    if (!leak)
        EVP_PKEY_free(key);
    return made;
}

// On a thread of its own, which leaves no copy of the key's address where the checker looks.
bool makeKey(bool leak)
{
    bool made = false;
    std::thread([leak, &made] { made = makeKeyHere(leak); }).join();
    return made;
}

int leakCanaryMain(int argc, char *argv[])
{
    const char *kind = argc > 1 ? argv[1] : "";
    if (std::strcmp(kind, "none") != 0 && std::strcmp(kind, "glib-string") != 0 && std::strcmp(kind, "openssl-key") != 0)
        return 2;
    leakName = std::strcmp(kind, "glib-string") == 0;
    gst_init(nullptr, nullptr);
    const bool ran = runProbedPipeline() && makeKey(std::strcmp(kind, "openssl-key") == 0);
    return ran ? 0 : 1;
}

[[maybe_unused]] const bool registered = TestPrograms::add("leak-canary", leakCanaryMain);
} // namespace
