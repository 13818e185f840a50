/*
 * Keeps one process-wide set of the addresses of live objects, guarded by a mutex. Construction
 * signs an object and enters it; destruction clears the first signature byte and removes it. The
 * check searches the set before it reads through the pointer, so an address not in the set is
 * never dereferenced.
 */
#include "engine/storage/safe_object.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

constexpr char kSignature[11] = {10, 'V', 'A', 'N', 'T', 'O', 'R', '_', 'S', 'I', 'G'};

struct TLiveObjects {
    std::mutex Lock;
    std::unordered_set<const void*> Objects;
};

TLiveObjects& LiveObjects() {
    // Built on first use, so objects constructed during static initialization find it ready.
    static TLiveObjects live;
    return live;
}

} // namespace

TSafeObject::TSafeObject() {
    std::memcpy(fSignature, kSignature, sizeof fSignature);
    TLiveObjects& live = LiveObjects();
    std::lock_guard<std::mutex> guard(live.Lock);
    live.Objects.insert(this);
}

TSafeObject::~TSafeObject() {
    fSignature[0] = 0;
    TLiveObjects& live = LiveObjects();
    std::lock_guard<std::mutex> guard(live.Lock);
    live.Objects.erase(this);
}

bool TSafeObject::IsObject(const void* reference) {
    if (!reference) return false;
    TLiveObjects& live = LiveObjects();
    std::lock_guard<std::mutex> guard(live.Lock);
    if (live.Objects.count(reference) == 0) return false;
    const auto* object = static_cast<const TSafeObject*>(reference);
    return std::memcmp(object->fSignature, kSignature, sizeof kSignature) == 0;
}
