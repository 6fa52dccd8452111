#include "bit_predictor.h"

#include "bit_step.h"
#include "kernels_portable.h"

namespace cm {

// These entry points serve tests and tools; they take the portable kernels,
// which give the same bits as the vector ones.
int32_t predictBit(Model& model) {
    PortableMixer::Held none;
    return predictBitWith<PortableMixer>(model, none);
}

void updateModel(Model& model, int32_t bit, int32_t rateShift) {
    const PortableMixer::Held none;
    updateModelWith<PortableMixer>(model, bit, rateShift, none);
}

void encodeSampleBit(arith::ArithEncoder& enc, uint32_t bitValue, int32_t rateShift) {
    encodeSampleBitWith<PortableMixer>(enc, bitValue, rateShift);
}

int32_t decodeSampleBit(arith::ArithDecoder& dec, int32_t rateShift) {
    return decodeSampleBitWith<PortableMixer>(dec, rateShift);
}

}  // namespace cm
