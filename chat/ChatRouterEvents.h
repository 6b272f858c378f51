#pragma once

// The router events of the message rows (Router in platform/ui). Every event but the resend
// one carries the row's MessageModelPtr under "message".
inline constexpr char kRouterEventTextURLTapEventName[] = "kRouterEventTextURLTapEventName"; // + "url": QUrl
inline constexpr char kRouterEventMenuTapEventName[] = "kRouterEventMenuTapEventName"; // + "text": the menu line
inline constexpr char kRouterEventImageBubbleTapEventName[] = "kRouterEventImageBubbleTapEventName";
inline constexpr char kRouterEventChatCellVideoTapEventName[] = "kRouterEventChatCellVideoTapEventName";
inline constexpr char kRouterEventAudioBubbleTapEventName[] = "kRouterEventAudioBubbleTapEventName";
inline constexpr char kRouterEventLocationBubbleTapEventName[] = "kRouterEventLocationBubbleTapEventName";
inline constexpr char kRouterEventFileBubbleTapEventName[] = "kRouterEventFileBubbleTapEventName";
inline constexpr char kRouterEventChatHeadImageTapEventName[] = "kRouterEventChatHeadImageTapEventName";
// Carries the row (an EMChatViewCell, as QObject *) under kShouldResendCell.
inline constexpr char kResendButtonTapEventName[] = "kResendButtonTapEventName";
inline constexpr char kShouldResendCell[] = "kShouldResendCell";
// The base bubble's own tap; no bubble kind keeps it.
inline constexpr char kRouterEventChatCellBubbleTapEventName[] = "kRouterEventChatCellBubbleTapEventName";
