#pragma once

#include "platform/ui/WebView.h"

#include <QObject>

// The module's entry, made by WebEngineModule on the first page: readies the engine, which the
// app started without, and makes the pages' views.
class WebEnginePlugin : public QObject, public WebEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WEBENGINE_IID)
    Q_INTERFACES(WebEngine)
public:
    WebEnginePlugin();

    WebView *makeView(QWidget *parent, UnknownSchemes unknownSchemes, Delegate delegate) override;
};
