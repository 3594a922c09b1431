/*
 * Keeps its pictures as bitmaps already scaled to the list's size, so drawing one is a plain copy
 * by index.
 */
#include "platform/vcl/imglist.h"

#include <QImage>
#include <QPainter>

#include "platform/vcl/sysutils.h"

TImageList::TImageList(TComponent* owner, int width, int height) : TComponent(owner), width_(width), height_(height) {}

void TImageList::SetSize(int width, int height) {
  width_ = width, height_ = height;
  // The stored pictures have the old size, so they are dropped and must be added again.
  images_.clear();
}

int TImageList::Add(const TBitmap& picture) {
  TBitmap scaled(width_, height_);
  scaled.Paint([&](TCanvas& canvas) {
    // An empty picture still takes an index and shows as a white square.
    if (!picture.Empty()) canvas.Painter()->drawImage(QRect(0, 0, width_, height_), picture.Image());
  });
  images_.push_back(scaled);
  return Count() - 1;
}

void TImageList::Delete(int index) {
  // Unlike Draw, which ignores a wrong index, this throws.
  if (index < 0 || index >= Count()) throw Exception("Invalid ImageList Index");
  images_.erase(images_.begin() + index);
}

void TImageList::Clear() { images_.clear(); }

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  if (index >= 0 && index < Count()) canvas.Draw(x, y, images_[index]);
}
