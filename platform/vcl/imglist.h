// A list of pictures of one size, drawn by index.
#pragma once

#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner, int width = 16, int height = 16);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetSize(int width, int height);
  int Count() const { return static_cast<int>(images_.size()); }
  // The picture is scaled to the list's size; the result is its index.
  int Add(const TBitmap& picture);
  void Delete(int index);
  void Clear();
  const TBitmap& Image(int index) const { return images_.at(index); }
  // An index outside the list draws nothing.
  void Draw(TCanvas& canvas, int x, int y, int index) const;

 private:
  int width_, height_;
  std::vector<TBitmap> images_;
};
