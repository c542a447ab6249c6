#include "dcmessagepack.h"

#include "dcmessagepackvalues.h"

#include <cstring>

using namespace dcMessagePackImpl;

namespace {

// Positions of one instrument in the initial-information reply.
enum PaperField
{
    paperId,
    paperType,
    paperLot,
    paperExchangeId,
    paperSpareInt,
    paperMarketAllowed,
    paperPriceStep,
    paperNominal,
    paperAccruedCoupon,
    paperTicker,
    paperIssuer,
    paperShortName,
    paperSpareText,
    paperExchangeName,
    paperWidth
};

} // namespace

namespace {

// The bytes of a text or binary value; false for any other value.
bool bytesOf(const msgpack_object* o, const char** ptr, uint32_t* size)
{
    if (o->type == MSGPACK_OBJECT_STR) {
        *ptr = o->via.str.ptr;
        *size = o->via.str.size;
        return true;
    }
    if (o->type == MSGPACK_OBJECT_BIN) {
        *ptr = o->via.bin.ptr;
        *size = o->via.bin.size;
        return true;
    }
    return false;
}

// Issuers, short names and exchange names repeat from one instrument to the next: a run
// of texts with the same bytes shares one string. The next instrument's bytes are looked
// at first, so that a text of its own is moved into its instrument, never copied.
class RepeatedText
{
public:
    // The text of o; next is the same field of the next instrument, or null for the last.
    QString text(const msgpack_object& o, const msgpack_object* next)
    {
        const char* ptr = nullptr;
        uint32_t size = 0;
        if (!bytesOf(&o, &ptr, &size)) {
            inRun = false;
            return koi8Text(o);
        }
        QString text = inRun ? last : kuKoi8r::toUnicode(ptr, int(size));
        const char* nextPtr = nullptr;
        uint32_t nextSize = 0;
        const bool runGoesOn = next && bytesOf(next, &nextPtr, &nextSize) && nextSize == size &&
                               (size == 0 || std::memcmp(nextPtr, ptr, size) == 0);
        if (runGoesOn && !inRun)
            last = text;
        inRun = runGoesOn;
        return text;
    }

private:
    // The next text has the bytes of the one given last, whose string last is.
    bool inRun = false;
    QString last;
};

} // namespace

QVector<QSharedPointer<kuPaperInfo>> dcMessagePack::buildPapers(const msgpack_object& list) const
{
    const Elements values = elementsOf(list);
    QVector<QSharedPointer<kuPaperInfo>> papers;
    const int n = values.size / paperWidth;
    papers.reserve(n);
    RepeatedText issuer, shortName, spareText, exchangeName;
    for (int i = 0; i < n; ++i) {
        const msgpack_object* const paper = values.ptr + i * paperWidth;
        const msgpack_object* const nextPaper = i + 1 < n ? paper + paperWidth : nullptr;
        auto v = [&](PaperField field) -> const msgpack_object& { return paper[field]; };
        auto next = [&](PaperField field) { return nextPaper ? nextPaper + field : nullptr; };
        // One allocation holds the object and its reference count.
        papers.append(QSharedPointer<kuPaperInfo>::create(
                toInt(v(paperId)), koi8Text(v(paperTicker)), issuer.text(v(paperIssuer), next(paperIssuer)),
                toInt(v(paperType)), toInt(v(paperLot)), toDouble(v(paperPriceStep)), toDouble(v(paperNominal)),
                toInt(v(paperSpareInt)), toDouble(v(paperAccruedCoupon)), toInt(v(paperMarketAllowed)) != 0,
                shortName.text(v(paperShortName), next(paperShortName)),
                spareText.text(v(paperSpareText), next(paperSpareText)), toInt(v(paperExchangeId)),
                exchangeName.text(v(paperExchangeName), next(paperExchangeName))));
    }
    return papers;
}
