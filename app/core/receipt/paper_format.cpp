/*
 * Turns the paper setting into one of two fixed rolls, their widths converted from millimetres to
 * points.
 */
#include "core/receipt/paper_format.h"

#include "core/session/session.h"

namespace tovik {

PaperFormat paperFormatFor(int paperMm)
{
    if (paperMm == 58)
        return {57, 57 * 72 / 25.4, 384, 5};
    return {80, 80 * 72 / 25.4, 576, 5};
}

PaperFormat paperFormat(const Session& session) { return paperFormatFor(session.paperMm()); }

} // namespace tovik
