// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ImageDiff.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace iom {
namespace {

// The shortest-alignment search stops after this many differences, or earlier on a
// large program, so that its work ((rows) x (differences)) and the memory of its trace
// (differences squared) stay bounded.
constexpr std::size_t kMaxSearchedDifferences = 2000;
// Lower bound of the budget, so that even a very large middle part gets a short search.
constexpr std::size_t kMinSearchedDifferences = 64;
// Divided by the row count to get the budget: 10,000 rows allow 2000 differences, 100,000 rows
// allow 200.
constexpr std::size_t kSearchWork = 20'000'000;

// Keep advances both sides, Remove only the left, Add only the right.
enum class Step { Keep, Remove, Add };

// Numbers the entries of both sides so that two entries get the same number exactly
// when they match; a record that cannot match anything gets a number of its own.
class Keys {
 public:
  explicit Keys(std::size_t carried) : m_carried(carried) {}

  // The length is the true image size, not its first byte, and only the carried prefix goes into
  // the key.
  int Left(const ByteImage& image) {
    const std::size_t seen = std::min(image.size(), m_carried);
    return Id(image.size(), image.data(), seen);
  }
  // The record's first byte states the full length even when fewer bytes came along. With 16
  // carried, a record starting with 40 needs 16 bytes and can match a 40-byte image; surplus bytes
  // are ignored.
  int Right(const ByteImage& record) {
    const std::size_t length = record.empty() ? 0 : record[0];
    const std::size_t seen = std::min(length, m_carried);
    if (record.size() < seen) return m_next_unique--;  // cut short: nothing to compare
    return Id(length, record.data(), seen);
  }

 private:
  // The length goes in front of the bytes, so entries with equal prefixes but different lengths
  // get different numbers.
  int Id(std::size_t length, const std::uint8_t* bytes, std::size_t n) {
    std::string key(4, '\0');
    for (int i = 0; i < 4; ++i) key[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    key.append(reinterpret_cast<const char*>(bytes), n);
    // The map size is taken before inserting, so new keys count 0, 1, 2 and so on; a known key
    // keeps its first number.
    return m_ids.try_emplace(std::move(key), static_cast<int>(m_ids.size())).first->second;
  }

  std::size_t m_carried;
  std::unordered_map<std::string, int> m_ids;
  // Counts down from -1 and so never meets a number from Id, which starts at 0.
  int m_next_unique = -1;
};

// The shortest edit script from a to b (Myers' greedy search), or nothing when it needs
// more than max_d differences.
std::optional<std::vector<Step>> ShortestScript(const int* a, std::size_t n, const int* b, std::size_t m,
                                                std::size_t max_d) {
  const auto N = static_cast<long>(n), M = static_cast<long>(m);
  // Removing all of a and adding all of b takes N + M steps, so no search needs more.
  const long limit = std::min<long>(static_cast<long>(max_d), N + M);
  const long offset = limit + 1;
  // v holds the furthest x reached on diagonal k = x - y, shifted by offset because k can be
  // negative. The spare slot at each end covers the k + 1 and k - 1 reads, and the initial zero at
  // k = 1 starts round 0 at x = 0.
  std::vector<long> v(static_cast<std::size_t>(2 * offset + 1), 0);
  std::vector<std::vector<long>> trace;  // v[-d..d] after each round d
  auto at = [&](long k) -> long& { return v[static_cast<std::size_t>(k + offset)]; };
  long found = -1;
  for (long d = 0; d <= limit && found < 0; ++d) {
    // After d steps k has the parity of d. Stepping by 2 leaves the neighbouring diagonals with
    // their values from round d - 1, which the next line reads.
    for (long k = -d; k <= d; k += 2) {
      // Comes from k + 1 by an Add (x stays) or from k - 1 by a Remove (x grows), whichever got
      // further; a tie goes to Remove. The outermost diagonals have only one neighbour to come
      // from.
      long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      long y = x - k;
      while (x < N && y < M && a[x] == b[y]) ++x, ++y;
      at(k) = x;
      if (x >= N && y >= M) found = d;
    }
    // Saved for the winning round too, though the walk back starts from the round before it. In
    // this slice diagonal k sits at index k + d.
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
  }
  if (found < 0) return std::nullopt;

  std::vector<Step> steps;
  long x = N, y = M;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& prev = trace[static_cast<std::size_t>(d - 1)];
    auto prev_at = [&](long k) { return prev[static_cast<std::size_t>(k + d - 1)]; };
    const long k = x - y;
    // Must make the same choice as the forward search, tie included, or the walk back leaves the
    // path that was found.
    const bool down = k == -d || (k != d && prev_at(k - 1) < prev_at(k + 1));
    const long prev_k = down ? k + 1 : k - 1;
    const long prev_x = prev_at(prev_k), prev_y = prev_x - prev_k;
    // Undoes the matches that followed the edit of this round; the edit itself comes next, since
    // steps are collected from the end.
    while (x > prev_x && y > prev_y) {
      steps.push_back(Step::Keep);
      --x, --y;
    }
    steps.push_back(down ? Step::Add : Step::Remove);
    x = prev_x, y = prev_y;
  }
  // Round 0 has no edit, so what remains up to the start is matches only.
  while (x > 0 && y > 0) {
    steps.push_back(Step::Keep);
    --x, --y;
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

// Pairs the middle row by row: the fallback when it differs too much to search.
std::vector<Step> RowByRow(const int* a, std::size_t n, const int* b, std::size_t m) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < std::min(n, m); ++i) {
    if (a[i] == b[i]) {
      steps.push_back(Step::Keep);
    } else {
      // The pair becomes one changed row once RowWriter pairs removals with additions.
      steps.push_back(Step::Remove);
      steps.push_back(Step::Add);
    }
  }
  steps.insert(steps.end(), n > m ? n - m : 0, Step::Remove);
  steps.insert(steps.end(), m > n ? m - n : 0, Step::Add);
  return steps;
}

// Turns steps into rows. Removals and additions are held back until a Keep or a Flush, so a caller
// has to call Flush after the last step or lose the trailing run.
class RowWriter {
 public:
  RowWriter(ImageDiff& diff, const std::vector<ByteImage>& left, std::size_t carried)
      : m_diff(diff), m_left(left), m_carried(carried) {}

  void Keep(std::size_t i, std::size_t j) {
    Flush();
    // A matched image longer than the carried prefix was compared on that prefix only.
    m_diff.rows.push_back({DiffKind::Same, i, j, m_left[i].size() > m_carried});
  }
  void Remove(std::size_t i) { m_removed.push_back(i); }
  void Add(std::size_t j) { m_added.push_back(j); }

  // A run of unmatched rows: as many changed pairs as both sides have, then the rest.
  void Flush() {
    const std::size_t pairs = std::min(m_removed.size(), m_added.size());
    // Pairs by position in the run: removals 4, 5, 6 with addition 4 give one changed row and two
    // removed ones.
    for (std::size_t p = 0; p < pairs; ++p) m_diff.rows.push_back({DiffKind::Changed, m_removed[p], m_added[p]});
    for (std::size_t p = pairs; p < m_removed.size(); ++p)
      m_diff.rows.push_back({DiffKind::Removed, m_removed[p], std::nullopt});
    for (std::size_t p = pairs; p < m_added.size(); ++p)
      m_diff.rows.push_back({DiffKind::Added, std::nullopt, m_added[p]});
    m_removed.clear();
    m_added.clear();
  }

 private:
  ImageDiff& m_diff;
  const std::vector<ByteImage>& m_left;
  std::size_t m_carried;
  std::vector<std::size_t> m_removed, m_added;
};

}  // namespace

// Rows matched in part count as equal, so a caller that needs certainty has to look at InPart as
// well.
bool ImageDiff::Equal() const { return Differences() == 0; }

// A changed row counts once, although it stands for a removal and an addition.
std::size_t ImageDiff::Differences() const {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const DiffRow& r) { return r.kind != DiffKind::Same; }));
}

std::size_t ImageDiff::InPart() const {
  return static_cast<std::size_t>(std::count_if(
      rows.begin(), rows.end(), [](const DiffRow& r) { return r.kind == DiffKind::Same && r.in_part; }));
}

// Reduces both sides to numbers, strips the common ends, aligns the middle and writes the rows in
// order. The same Keys object must number both sides, or equal numbers would mean nothing.
ImageDiff DiffImages(const std::vector<ByteImage>& left, const std::vector<ByteImage>& right, std::size_t carried) {
  Keys keys(carried);
  std::vector<int> a, b;
  a.reserve(left.size());
  b.reserve(right.size());
  for (const ByteImage& image : left) a.push_back(keys.Left(image));
  for (const ByteImage& record : right) b.push_back(keys.Right(record));

  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // Counted only over what the head left, so no entry is used twice: with A, A against A, A, A the
  // head takes two, the tail none, and one Add remains.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;

  // The lower bound of 1 avoids a division by zero when the middle is empty on both sides.
  const std::size_t budget =
      std::clamp(kSearchWork / std::max<std::size_t>(n + m, 1), kMinSearchedDifferences, kMaxSearchedDifferences);
  std::optional<std::vector<Step>> steps = ShortestScript(a.data() + head, n, b.data() + head, m, budget);
  if (!steps) steps = RowByRow(a.data() + head, n, b.data() + head, m);

  ImageDiff diff;
  diff.rows.reserve(std::max(left.size(), right.size()));
  RowWriter out(diff, left, carried);
  for (std::size_t i = 0; i < head; ++i) out.Keep(i, i);
  std::size_t i = head, j = head;
  for (Step step : *steps) {
    if (step == Step::Keep) out.Keep(i++, j++);
    else if (step == Step::Remove) out.Remove(i++);
    else out.Add(j++);
  }
  // The middle has used up its n and m entries, so i and j now stand at the common tail, possibly
  // at different indices.
  for (std::size_t t = 0; t < tail; ++t) out.Keep(i++, j++);
  out.Flush();
  return diff;
}

}  // namespace iom
