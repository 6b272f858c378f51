#pragma once

// How the messaging service compresses a picture before upload: every chat picture goes at 0.6,
// and this is the only compression it gets.
struct ChatImageOptions {
    double compressionQuality = 0.6;
};
