// The controlling order of a table: keys, their sequence, seek and the index file.

#include "dbf/table.h"

namespace kovrin::dbf {

// Orders two records by their stored key bytes over the key length, turned round for a descending
// order; equal keys fall back to the record number, rising in both directions. That gives a strict
// total order over the sequence, so lower_bound with a record number finds that very record. For
// example, records 3 and 7 with equal keys always stand as 3, then 7.
bool Table::Impl::less(std::uint32_t a, std::uint32_t b) {
  const int c = cmpBytes(keyAt(a), keyAt(b), order->kl);
  if (c != 0) return order->desc ? c > 0 : c < 0;
  return a < b;
}

// Without a key function the key is the field's raw bytes, passed through numericKey for a numeric
// order; with one, it is the function's result for a Record over the record's bytes.
std::string Table::Impl::computeKey(std::uint32_t r) {
  const OrderData& o = *order;
  const char* b = bytes(r);
  if (!o.key) {
    const std::string_view raw(b + offsets[std::size_t(o.fieldPos - 1)],
                               std::size_t(fields[std::size_t(o.fieldPos - 1)].width));
    return o.numeric ? numericKey(raw) : std::string(raw);
  }
  return o.key(Record(owner, b, r));
}

// Every stored key takes exactly the key length: a longer key is cut and a shorter one padded with
// blanks, so with a length of 5 "AB" is stored as "AB   ".
void Table::Impl::storeKey(std::uint32_t r, const std::string& k) {
  char* d = keyAt(r);
  const std::size_t n = std::min(k.size(), order->kl);
  if (n) std::memcpy(d, k.data(), n);
  std::fill(d + n, d + order->kl, ' ');
}

// Rebuilds the whole order from the records: the key length, every key, and the sequence sorted by
// less. Because everything is recomputed, no dirty record is left.
void Table::Impl::buildOrder() {
  OrderData& o = *order;
  if (!o.key) {
    // A field order has a fixed key length: kNumKeyLength for a numeric field, the field's width
    // for any other.
    o.kl = o.numeric ? kNumKeyLength : std::size_t(fields[std::size_t(o.fieldPos - 1)].width);
    o.keys.assign(std::size_t(count) * o.kl, ' ');
    for (std::uint32_t r = 1; r <= count; ++r) storeKey(r, computeKey(r));
  } else {
    // Key length: the longest key, the blank record's key included. The
    // keys are computed twice rather than kept meanwhile: as strings they
    // would cost several times their bytes.
    std::size_t kl = o.key(Record(owner, blank.data(), count + 1)).size();
    for (std::uint32_t r = 1; r <= count; ++r) kl = std::max(kl, computeKey(r).size());
    // Keys longer than kMaxKeyLength are cut by storeKey; two of them that differ only past that
    // length compare equal and are then ordered by record number.
    o.kl = std::min(kl, kMaxKeyLength);
    o.keys.assign(std::size_t(count) * o.kl, ' ');
    for (std::uint32_t r = 1; r <= count; ++r) storeKey(r, computeKey(r));
  }
  o.seq.resize(count);
  for (std::uint32_t r = 1; r <= count; ++r) o.seq[r - 1] = r;
  std::sort(o.seq.begin(), o.seq.end(),
            [this](std::uint32_t a, std::uint32_t b) { return less(a, b); });
  o.dirty.clear();
  o.isDirty.assign(count, false);
  // The cached position in the sequence is stale after a sort; curPos finds it again when it is
  // next needed.
  pos = kNoPos;
}

// Marks a record for refresh. isDirty grows for records appended since the order was built, and a
// record already marked is not listed twice.
void Table::Impl::keyChanged(std::uint32_t r) {
  if (!order) return;
  OrderData& o = *order;
  if (o.isDirty.size() < r) o.isDirty.resize(r, false);
  if (o.isDirty[r - 1]) return;
  o.isDirty[r - 1] = true;
  o.dirty.push_back(r);
}

void Table::Impl::refresh() {
  if (!order || order->dirty.empty()) return;
  OrderData& o = *order;
  // Room for the keys of records appended since the last refresh, blank until stored.
  o.keys.resize(std::size_t(count) * o.kl, ' ');
  const std::size_t inSeq = o.seq.size();  // records 1..inSeq are placed
  auto cmp = [this](std::uint32_t a, std::uint32_t b) { return less(a, b); };
  // With many changes, a full sort is cheaper than one binary removal and insertion each. The
  // cut-off is an eighth of the placed records plus 32: with 800 placed records, 133 or more dirty
  // ones take the sort.
  if (o.dirty.size() > inSeq / 8 + 32) {
    for (std::uint32_t r : o.dirty) storeKey(r, computeKey(r));
    // Records past the placed ones join the sequence here, so that the sort places them.
    for (std::uint32_t r = std::uint32_t(inSeq) + 1; r <= count; ++r) o.seq.push_back(r);
    std::sort(o.seq.begin(), o.seq.end(), cmp);
  } else {
    for (std::uint32_t r : o.dirty) {
      if (r <= inSeq) {
        // Its old key is still stored, so it is found where it stands.
        auto it = std::lower_bound(o.seq.begin(), o.seq.end(), r, cmp);
        if (it != o.seq.end() && *it == r) o.seq.erase(it);
      }
      storeKey(r, computeKey(r));
      o.seq.insert(std::lower_bound(o.seq.begin(), o.seq.end(), r, cmp), r);
    }
  }
  // Only after this are the records clear for keyChanged to mark again.
  for (std::uint32_t r : o.dirty) o.isDirty[r - 1] = false;
  o.dirty.clear();
  pos = kNoPos;
}

// Binary search for a record's own place; the sequence's size when the record is not in it.
std::size_t Table::Impl::posOf(std::uint32_t r) {
  auto cmp = [this](std::uint32_t a, std::uint32_t b) { return less(a, b); };
  auto it = std::lower_bound(order->seq.begin(), order->seq.end(), r, cmp);
  return (it != order->seq.end() && *it == r) ? std::size_t(it - order->seq.begin())
                                              : order->seq.size();
}

std::size_t Table::Impl::curPos() {
  // A record outside 1..count (the end position is count + 1) maps to the end of the sequence;
  // without an order the position is simply the record number less one.
  if (rec < 1 || rec > count) return seqSize();
  if (!order) return rec - 1;
  if (pos == kNoPos) pos = posOf(rec);
  return pos;
}

void Table::Impl::setPos(std::size_t i) {
  if (i >= seqSize()) {
    // The end position: one past the last record, with no cached place.
    rec = count + 1;
    pos = kNoPos;
  } else {
    rec = seqAt(i);
    pos = order ? i : kNoPos;
  }
}

bool Table::Impl::visible(std::uint32_t r) {
  if (!hideDeleted && !filter) return true;
  const char* b = bytes(r);
  // A deleted record is marked by '*' in its first byte.
  if (hideDeleted && b[0] == '*') return false;
  return !filter || filter(Record(owner, b, r));
}

void Table::Impl::goTop() {
  if (!open) return;
  refresh();
  bof = false;
  const std::size_t n = seqSize();
  // The first visible record in sequence order; with none, the table is at its end and bof is set
  // as well.
  for (std::size_t i = 0; i < n; ++i)
    if (visible(seqAt(i))) return setPos(i);
  setPos(n);
  bof = true;
}

void Table::Impl::goBottom() {
  if (!open) return;
  refresh();
  bof = false;
  for (std::size_t i = seqSize(); i-- > 0;)
    if (visible(seqAt(i))) return setPos(i);
  setPos(seqSize());
  bof = true;
}

// Moves n visible records forward or back in sequence order, stepping over hidden ones. Running
// past the last visible record lands on the end; stepping back from the end lands on the last
// visible record.
void Table::Impl::skip(long n) {
  if (!open || n == 0) return;
  refresh();
  bof = false;
  const std::size_t size = seqSize();
  std::size_t i = curPos();
  if (n > 0) {
    for (long k = 0; k < n; ++k) {
      do ++i;
      while (i < size && !visible(seqAt(i)));
      if (i >= size) return setPos(size);
    }
    return setPos(i);
  }
  for (long k = 0; k < -n; ++k) {
    std::size_t j = i;
    bool any = false;
    while (j-- > 0)
      if (visible(seqAt(j))) {
        any = true;
        break;
      }
    // Stepping back past the first visible record lands on that record with bof set.
    if (!any) {
      // Before the first visible record: stay on it.
      goTop();
      bof = true;
      return;
    }
    i = j;
  }
  setPos(i);
}

std::vector<std::uint32_t> Table::Impl::visibleRecNos() {
  std::vector<std::uint32_t> out;
  if (!open) return out;
  refresh();
  const std::size_t n = seqSize();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (visible(seqAt(i))) out.push_back(seqAt(i));
  return out;
}

bool Table::Impl::seek(std::string_view key) {
  found = false;
  bof = false;
  if (!open) return fail("No table is open");
  if (!order) {
    setPos(seqSize());
    return fail("Seek needs an index");
  }
  refresh();
  const OrderData& o = *order;
  const std::size_t n = o.seq.size();
  // A number is sought by its value: its key is whole, so only an equal
  // entry is found.
  bool fits = true;
  const std::string numKey = o.numeric ? numericKey(key, &fits) : std::string();
  // A number with more than kNumDigits digits on either side of the point has no key that
  // numericKey could form.
  if (!fits) {
    // Cut to twenty digits it would find another number.
    setPos(n);
    return fail("No numeric field holds the number " + std::string(key.substr(0, 40)) +
                (key.size() > 40 ? "..." : "") + ": it has more than " +
                std::to_string(kNumDigits) + " digits before or after the point");
  }
  if (o.numeric) key = numKey;
  // Stored keys are blank-padded, so a sought key longer than the key length can only match when
  // its extra bytes are blanks.
  if (key.size() > o.kl) {
    if (!allBlank(key.substr(o.kl))) {
      setPos(n);
      return false;
    }
    key = key.substr(0, o.kl);
  }
  // The first entry whose first len key bytes do not come before s in the order's direction. This
  // is valid because the sequence is sorted by those same bytes.
  auto firstAt = [&](const char* s, std::size_t len) {
    return std::size_t(std::partition_point(o.seq.begin(), o.seq.end(),
                                            [&](std::uint32_t r) {
                                              const int c = cmpBytes(keyAt(r), s, len);
                                              return o.desc ? c > 0 : c < 0;
                                            }) -
                       o.seq.begin());
  };
  auto begins = [&](std::size_t i) {
    return i < n && cmpBytes(keyAt(o.seq[i]), key.data(), key.size()) == 0;
  };
  auto land = [&](std::size_t i) {
    found = true;
    setPos(i);
    return true;
  };
  // Entries that begin with the key stand together from p; the equal
  // ones (key and blanks) among them, usually at p itself.
  const std::size_t p = firstAt(key.data(), key.size());
  if (!begins(p)) {
    setPos(n);
    return false;
  }
  // The sought key padded to a whole stored key: an entry equal to it is preferred over one that
  // merely begins with the key. With a key length of 4, "AB" finds "AB  " before "ABC ".
  std::string exact(key);
  exact.resize(o.kl, ' ');
  auto equal = [&](std::size_t i) {
    return i < n && cmpBytes(keyAt(o.seq[i]), exact.data(), o.kl) == 0;
  };
  // In a descending order, the equal entries stand after the longer ones that begin with the key,
  // so they are found with a search of their own.
  for (std::size_t i = equal(p) ? p : firstAt(exact.data(), o.kl); equal(i); ++i)
    if (visible(o.seq[i])) return land(i);
  for (std::size_t i = p; begins(i); ++i)
    if (visible(o.seq[i])) return land(i);
  setPos(n);
  return false;
}

// Writes the order as header and entries. The header is 8 magic bytes, the key length and the
// entry count in 4 bytes each, one direction byte, and the tag in 11 zero-padded bytes: 28 bytes
// in all. Each entry is its key and a 4-byte record number, 14 bytes for a key length of 10.
bool Table::Impl::writeIndexFile(const fs::path& p) {
  const OrderData& o = *order;
  OsFile f;
  f.setRole(Role::Index);
  std::string err;
  if (!f.createReplacing(p, err))
    return fail("Cannot write the index file " + pathText(p) + ": " + err);
  // Our own layout: magic, key length, entry count, direction, tag, then
  // per entry the key bytes and the record number. Written in pieces, so a
  // large order needs no second copy of its keys.
  constexpr std::size_t kPiece = 1024 * 1024;
  std::vector<char> buf;
  // The buffer is flushed once it reaches kPiece, so at most one entry past that threshold must
  // fit in it.
  buf.reserve(kPiece + o.kl + 4);
  std::uint64_t at = 0;
  auto put = [&]() {
    if (!f.writeAt(at, buf.data(), buf.size(), err)) return false;
    at += buf.size();
    buf.clear();
    return true;
  };
  auto add32 = [&](std::uint32_t v) {
    unsigned char b[4];
    put32(b, v);
    buf.insert(buf.end(), b, b + 4);
  };
  const char magic[8] = {'K', 'V', 'R', 'N', 'T', 'X', '0', '1'};
  buf.insert(buf.end(), magic, magic + 8);
  add32(std::uint32_t(o.kl));
  add32(std::uint32_t(o.seq.size()));
  buf.push_back(o.desc ? 1 : 0);
  char tag[11] = {};
  std::memcpy(tag, o.tag.data(), std::min<std::size_t>(o.tag.size(), 10));
  buf.insert(buf.end(), tag, tag + 11);
  bool ok = true;
  for (std::uint32_t r : o.seq) {
    const char* k = keyAt(r);
    buf.insert(buf.end(), k, k + o.kl);
    add32(r);
    // Each piece is written at the running offset and the buffer emptied; the final put writes
    // what is left.
    if (buf.size() >= kPiece && !(ok = put())) break;
  }
  if (!ok || !put()) return fail("Cannot write the index file " + pathText(p) + ": " + err);
  return true;
}

// Replaces any current order with one built from the key function or from the field at fieldPos.
// On failure the table is left with no order at all.
bool Table::Impl::createIndex(const fs::path& indexFile, std::string_view tag, KeyFunction key,
                              int fieldPos, bool desc) {
  if (!open) return fail("No table is open");
  auto o = std::make_unique<OrderData>();
  o->tag = upper(tag);
  o->desc = desc;
  o->key = std::move(key);
  o->fieldPos = fieldPos;
  if (!o->key) {
    const char type = fields[std::size_t(fieldPos - 1)].type;
    o->numeric = type == 'N' || type == 'F';
  }
  order = std::move(o);
  // Reading a record while the keys are built counts a failure in readFailures. A changed count
  // means some key did not come from the record's bytes; error holds why and is copied before fail
  // receives it.
  const std::uint64_t failures = readFailures;
  buildOrder();
  if (readFailures != failures) {
    const std::string why = error;
    order.reset();
    pos = kNoPos;
    return fail(why);
  }
  // An empty path keeps the order in memory only.
  if (!indexFile.empty() && !writeIndexFile(indexFile)) {
    order.reset();
    pos = kNoPos;
    return false;
  }
  goTop();
  return true;
}

}  // namespace kovrin::dbf
