#pragma once

// Owning pointers for GLib objects: one reference each, released when the pointer goes. Adopt a
// reference a constructor handed over with `adopt`, take a new one with `retain`. Likewise for
// g_malloc'd memory and for GError.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace tessavaron::shell {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr retain(T* object) {
    if (object != nullptr) {
      g_object_ref(object);
    }
    return GObjectPtr(object);
  }
  ~GObjectPtr() { reset(); }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_ != nullptr) {
      g_object_ref(object_);
    }
  }
  GObjectPtr& operator=(const GObjectPtr& other) {
    if (this != &other) {
      *this = retain(other.object_);
    }
    return *this;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_ != nullptr) {
      g_object_unref(std::exchange(object_, nullptr));
    }
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Frees a g_malloc'd string.
struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};

// An owned GError, freed when the pointer goes.
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Hands a call's `GError**` out-parameter to a GErrorPtr, which owns whatever error the call set
// once the full expression ends: `if (!g_call(..., ErrorOut(error))) use(error->message);`.
class ErrorOut {
 public:
  explicit ErrorOut(GErrorPtr& owner) : owner_(owner) {}
  ~ErrorOut() { owner_.reset(error_); }
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  operator GError**() { return &error_; }  // NOLINT: passed where the call expects GError**

 private:
  GErrorPtr& owner_;
  GError* error_ = nullptr;
};

}  // namespace tessavaron::shell
