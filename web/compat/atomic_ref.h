// std::atomic_ref for a standard library that does not have it yet (Emscripten 3.1's libc++):
// the operations the code base uses, over the compiler's atomic built-ins. Included into every
// file of a browser build; with a library that has atomic_ref it is empty.
#pragma once

#include <atomic>
#include <type_traits>

#if !defined(__cpp_lib_atomic_ref)
namespace std {

template <typename T>
class atomic_ref {
  static_assert(is_trivially_copyable_v<T>);

 public:
  using value_type = T;
  explicit atomic_ref(T& object) : object_(&object) {}
  atomic_ref(const atomic_ref&) = default;
  atomic_ref& operator=(const atomic_ref&) = delete;

  T load(memory_order order = memory_order_seq_cst) const {
    return __atomic_load_n(object_, int(order));
  }
  void store(T value, memory_order order = memory_order_seq_cst) const {
    __atomic_store_n(object_, value, int(order));
  }
  T exchange(T value, memory_order order = memory_order_seq_cst) const {
    return __atomic_exchange_n(object_, value, int(order));
  }
  bool compare_exchange_weak(T& expected, T desired,
                             memory_order order = memory_order_seq_cst) const {
    return __atomic_compare_exchange_n(object_, &expected, desired, true, int(order),
                                       int(Failure(order)));
  }
  bool compare_exchange_strong(T& expected, T desired,
                               memory_order order = memory_order_seq_cst) const {
    return __atomic_compare_exchange_n(object_, &expected, desired, false, int(order),
                                       int(Failure(order)));
  }
  T fetch_add(T value, memory_order order = memory_order_seq_cst) const
    requires is_integral_v<T> {
    return __atomic_fetch_add(object_, value, int(order));
  }
  T fetch_sub(T value, memory_order order = memory_order_seq_cst) const
    requires is_integral_v<T> {
    return __atomic_fetch_sub(object_, value, int(order));
  }
  T fetch_or(T value, memory_order order = memory_order_seq_cst) const
    requires is_integral_v<T> {
    return __atomic_fetch_or(object_, value, int(order));
  }
  T fetch_and(T value, memory_order order = memory_order_seq_cst) const
    requires is_integral_v<T> {
    return __atomic_fetch_and(object_, value, int(order));
  }
  operator T() const { return load(); }

 private:
  // A failed exchange only reads: it may not be a release.
  static memory_order Failure(memory_order order) {
    if (order == memory_order_acq_rel) return memory_order_acquire;
    if (order == memory_order_release) return memory_order_relaxed;
    return order;
  }
  T* object_;
};

}  // namespace std
#endif
