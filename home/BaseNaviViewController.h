#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

class MapView;
class NaviManager;
class SpeechSynthesizer;

// The base of the route page: a map view, a navigation manager and the app's voice, set up in
// viewDidLoad, with the manager's events logged and its prompts heard: sound type 8 is the
// tone before a manoeuvre (system sound 1009), any other is spoken. The base never holds a
// prompt back and never stops the voice; the subclass stops it where navigation ends.
class BaseNaviViewController : public ViewController {
    Q_OBJECT
public:
    explicit BaseNaviViewController(QObject *parent = nullptr);
    ~BaseNaviViewController() override;

    MapView *mapView() const;
    NaviManager *naviManager() const;
    SpeechSynthesizer *vocaloSpeechSynthesizer() const;

    void returnAction();
    void clearMapView();

protected:
    void viewDidLoad() override;

    void initTitle(const QString &title);
    void initBaseNavigationBar();
    void initMapView();
    void initNaviManager();
    void initVocaloSpeech();

    // The manager's events; subclasses extend them, calling the base first.
    virtual void naviManagerOnCalculateRouteSuccess();
    virtual void naviManagerDidPresentNaviViewController();
    virtual void playNaviSound(const QString &text, int soundType);

private:
    QPointer<MapView> m_mapView;
    QPointer<NaviManager> m_naviManager;
    QPointer<SpeechSynthesizer> m_speech;
};
