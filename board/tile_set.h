#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "board/cell_changes.h"
#include "board/geometry.h"
#include "board/tile.h"

namespace pelinvort {

// An ordered collection of one kind of tile, in joining order, with an index
// from cell to members so that "what stands here" costs the same however
// many tiles there are. Every position is a multiple of 30, so two tiles
// overlap exactly when they share a cell.
template <class Kind>
class TileSet {
 public:
  TileSet() = default;
  TileSet(const TileSet&) = delete;
  TileSet& operator=(const TileSet&) = delete;

  // Where joins, removals and moves are marked; nowhere by default.
  void reportChangesTo(CellChanges* changes) { changes_ = changes; }

  Kind& join(std::unique_ptr<Kind> tile) {
    tile->serial_ = nextSerial_++;
    Kind& joined = *tile;
    members_.push_back(std::move(tile));
    insert(bucket(joined.rect_.x, joined.rect_.y), joined);
    mark(joined.rect_.x, joined.rect_.y);
    return joined;
  }

  // The members whose square overlaps `tile`'s, `tile` itself included when
  // it is a member, in joining order. Valid until the set next changes.
  std::span<Kind* const> overlapping(const Tile& tile) const {
    const Bucket* found = find(tile.rect().x, tile.rect().y);
    if (found == nullptr) return {};
    return {found->data(), found->size()};
  }

  // Removes every member that overlapping() would list; returns how many.
  std::size_t removeOverlapping(const Tile& tile) {
    Bucket* found = find(tile.rect().x, tile.rect().y);
    if (found == nullptr || found->empty()) return 0;
    const Bucket doomed = std::exchange(*found, {});
    mark(tile.rect().x, tile.rect().y);
    for (Kind* member : doomed) {
      const auto at =
          std::lower_bound(members_.begin(), members_.end(), member->serial_,
                           [](const auto& m, std::uint64_t serial) { return m->serial_ < serial; });
      members_.erase(at);
    }
    return doomed.size();
  }

  void moveTo(Kind& tile, int x, int y) {
    requireOnGrid(x, y);
    Bucket& from = bucket(tile.rect_.x, tile.rect_.y);
    from.erase(std::find(from.begin(), from.end(), &tile));
    if (x != tile.rect_.x || y != tile.rect_.y) {
      mark(tile.rect_.x, tile.rect_.y);
      mark(x, y);
    }
    tile.rect_.x = x;
    tile.rect_.y = y;
    insert(bucket(x, y), tile);
  }
  void moveBy(Kind& tile, int dx, int dy) { moveTo(tile, tile.rect_.x + dx, tile.rect_.y + dy); }

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  Kind& operator[](std::size_t i) const { return *members_[i]; }

  // Members in joining order, as references.
  class Members {
   public:
    using Inner = typename std::vector<std::unique_ptr<Kind>>::const_iterator;
    class iterator {
     public:
      using value_type = Kind;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      explicit iterator(Inner at) : at_(at) {}
      Kind& operator*() const { return **at_; }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      iterator operator++(int) { return iterator(at_++); }
      bool operator==(const iterator&) const = default;

     private:
      Inner at_{};
    };
    Members(Inner begin, Inner end) : begin_(begin), end_(end) {}
    iterator begin() const { return iterator(begin_); }
    iterator end() const { return iterator(end_); }

   private:
    Inner begin_;
    Inner end_;
  };
  Members all() const { return {members_.begin(), members_.end()}; }

 private:
  using Bucket = std::vector<Kind*>;

  // Cells a little beyond the window on every side are indexed densely;
  // the rare stone pushed far out of view goes to a map.
  static constexpr int COL_MIN = -4;
  static constexpr int COL_MAX = 20;
  static constexpr int ROW_MIN = -4;
  static constexpr int ROW_MAX = 16;
  static constexpr int COLS = COL_MAX - COL_MIN + 1;
  static constexpr int ROWS = ROW_MAX - ROW_MIN + 1;

  static bool dense(int col, int row) {
    return col >= COL_MIN && col <= COL_MAX && row >= ROW_MIN && row <= ROW_MAX;
  }
  static std::size_t slot(int col, int row) {
    return static_cast<std::size_t>((col - COL_MIN) * ROWS + (row - ROW_MIN));
  }

  Bucket& bucket(int x, int y) {
    const int col = x / CELL;
    const int row = y / CELL;
    if (dense(col, row)) return grid_[slot(col, row)];
    return outside_[{col, row}];
  }
  const Bucket* find(int x, int y) const {
    const int col = x / CELL;
    const int row = y / CELL;
    if (dense(col, row)) return &grid_[slot(col, row)];
    const auto it = outside_.find({col, row});
    return it == outside_.end() ? nullptr : &it->second;
  }
  Bucket* find(int x, int y) { return const_cast<Bucket*>(std::as_const(*this).find(x, y)); }

  void mark(int x, int y) {
    if (changes_ != nullptr) changes_->mark(x, y);
  }

  static void insert(Bucket& into, Kind& tile) {
    const auto at =
        std::upper_bound(into.begin(), into.end(), tile.serial_,
                         [](std::uint64_t serial, const Kind* m) { return serial < m->serial_; });
    into.insert(at, &tile);
  }

  std::vector<std::unique_ptr<Kind>> members_;
  std::array<Bucket, static_cast<std::size_t>(COLS* ROWS)> grid_{};
  std::map<std::pair<int, int>, Bucket> outside_;
  std::uint64_t nextSerial_ = 0;
  CellChanges* changes_ = nullptr;
};

}  // namespace pelinvort
