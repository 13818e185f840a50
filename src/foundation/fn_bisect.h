// Bisection over a sorted run of items, the comparison inlined at each probe.

#pragma once

// compare(i) < 0 when the item at i is smaller than the value sought, 0 when equal. With firstOfEqual the
// search goes on to the left after a match, so that index ends on the first of equal items; without it
// on the match found. index is where the value is or belongs; true when it was found.
template <class Compare>
bool BisectBy(int count, Compare&& compare, bool firstOfEqual, int& index) {
    int lo = 0;
    int hi = count - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        const int c = compare(mid);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!firstOfEqual) {
                    lo = mid;
                    break;
                }
            }
        }
    }
    index = lo;
    return found;
}
