// Template part of ComponentTestSupport.h.
#pragma once

#include <stdexcept>

#include "contracts/ByteOrder.h"

namespace DuzU2Test {

template <class T>
void Store(Bytes& file, std::size_t nAt, T value) {
    if (nAt + sizeof(T) > file.size()) throw std::out_of_range("Store past the end of the image");
    Norv::Pevo::Lc::DuzU2::ByteOrder::StoreLE<T>(file.data() + nAt, value);
}

template <class T>
T Load(const Bytes& file, std::size_t nAt) {
    if (nAt + sizeof(T) > file.size()) throw std::out_of_range("Load past the end of the image");
    return Norv::Pevo::Lc::DuzU2::ByteOrder::LoadLE<T>(file.data() + nAt);
}

}  // namespace DuzU2Test
