#pragma once

class DXChatBarMoreView;

// The chat screen carries out the more panel's taps.
class DXChatBarMoreViewDelegate {
public:
    virtual ~DXChatBarMoreViewDelegate() = default;
    virtual void moreViewTakePicAction(DXChatBarMoreView *moreView) = 0;
    virtual void moreViewPhotoAction(DXChatBarMoreView *moreView) = 0;
    virtual void moreViewLocationAction(DXChatBarMoreView *moreView) = 0;
    virtual void moreViewAudioCallAction(DXChatBarMoreView *moreView) = 0;
    virtual void moreViewVideoCallAction(DXChatBarMoreView *moreView) = 0;
    virtual void moreViewVideoAction(DXChatBarMoreView *moreView) = 0;
    // No control reaches it.
    virtual void moreViewFileAction(DXChatBarMoreView *moreView) = 0;
};
