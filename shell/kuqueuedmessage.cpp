/*
 * Compares messages field by field and registers the types that queued calls with a message need.
 */
#include "kuqueuedmessage.h"

bool kuQueuedMessage::operator==(const kuQueuedMessage& other) const
{
    // Two null pixmaps count as equal; other pixmaps match only on the same cache key.
    const bool samePixmap = (pixmap.isNull() && other.pixmap.isNull()) || pixmap.cacheKey() == other.pixmap.cacheKey();
    return text == other.text && timeout == other.timeout && samePixmap && background == other.background &&
           foreground == other.foreground && buttons == other.buttons && receiver == other.receiver &&
           member == other.member && data == other.data && topic == other.topic && news == other.news;
}

void kuQueuedMessage::registerMetaTypes()
{
    qRegisterMetaType<kuQueuedMessage>("kuQueuedMessage");
    qRegisterMetaType<QDialogButtonBox::StandardButton>("QDialogButtonBox::StandardButton");
}
