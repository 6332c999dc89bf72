// The host callbacks of the video engines (the fetch of source frames, the progress of output frames) are part of
// the public interface; the frame code takes their types from there.
#pragma once

#include "qvrestore.h"
