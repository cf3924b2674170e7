#include "numeric/relax.h"

#include "numeric/detail/sweep_frame.h"

namespace numeric {

void RelaxBiased(RowTable source, RowTable destination, int rows, int cols, float bias,
                 float rate) {
    const Extended b = bias;
    const Extended k = rate;
    detail::SweepInterior(source, destination, rows, cols, [b, k](const detail::Stencil& s) {
        const Extended h = s.Average();
        *s.out = static_cast<float>(h - (h - b) * k);
    });
}

}  // namespace numeric
