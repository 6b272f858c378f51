#pragma once

#include "platform/call/CallDescription.h"
#include "platform/call/CallMedia.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

class CallMediaBridge;
class CallMediaChains;

// What a call's media says to the partner's and takes of it: webrtcbin's offer or answer, the
// partner's description once checked (each media line one of the call's codecs, a fingerprint
// under a strong hash), an offer's payload numbers taken by the member's streams before it is
// answered, the partner's candidates once its description is in place, and the partner's
// certificates against the fingerprints its description named.
class CallNegotiation : public QObject {
    Q_OBJECT
public:
    CallNegotiation(CallMediaChains &chains, std::shared_ptr<CallMediaBridge> bridge, QObject *parent = nullptr);
    ~CallNegotiation() override;

    // Listens to webrtcbin's candidates; once the chains are built.
    void start();
    // Nothing more is made or taken: the media failed.
    void stop();

    // The offer gives each media line a transport of its own, which every partner can answer.
    void createOffer();
    // Checks the partner's description and hands it to webrtcbin, its candidates once it is in
    // place: an offer is answered, under its payload numbers once the member's streams carry
    // them (within a second). False, having failed, when the description cannot be used.
    bool setRemoteDescription(const CallDescription &description, bool isOffer);
    // An offer waits for the member's streams to take its payload numbers.
    bool isHoldingOffer() const { return m_heldOffer.has_value(); }
    // Kept until the partner's description is in place.
    void addRemoteCandidate(int mline, const CallCandidate &candidate);
    // Whether the certificate of each transport is the one the partner's description names for
    // its media line; once every transport is up.
    bool partnerKeyMatches(QString *why) const;

Q_SIGNALS:
    void localDescription(const CallDescription &description, bool isOffer);
    void localCandidate(int mline, const CallCandidate &candidate);
    // The partner's description is in place.
    void remoteApplied();
    void failed(CallMedia::Failure failure, const QString &why);

private:
    // GStreamer's callbacks, which hand over to this object through the bridge.
    struct Callbacks;
    // The fingerprint the partner's description names for one media line.
    struct Fingerprint {
        QString hash;
        QByteArray digest;
    };

    bool fail(CallMedia::Failure failure, const QString &why);
    bool checkRemote(const CallDescription &description, bool isOffer);
    void applyRemote(const CallDescription &description, bool isOffer);
    void applyHeldOffer(bool late);
    void onRemoteApplied();

    CallMediaChains &m_chains;
    std::shared_ptr<CallMediaBridge> m_bridge;
    bool m_stopped = false;
    bool m_remoteApplied = false;
    QList<std::pair<int, CallCandidate>> m_pendingCandidates;
    QList<Fingerprint> m_fingerprints; // by media line
    // An offer whose payload numbers the member's streams take first (media: number).
    std::optional<CallDescription> m_heldOffer;
    QHash<QByteArray, int> m_renumbered;
    QTimer m_renumberDeadline;
};
