// Demagnetization: the field of the film's own magnetization, by FFT
// convolution with the Newell tensor (newell.h).
//
//     H_d(i) = - Sum_j N(r_i - r_j) M_j,    M_j = Ms_j m_j   (A/m)
//     E_d    = - mu0/2 V Sum_i Ms_i m_i . H_d(i)             (J)
//
// One layer (nz = 1): every offset lies in the plane, so N_xz = N_yz = 0 and
// z is decoupled: Hx = -(Nxx Mx + Nxy My), Hy = -(Nxy Mx + Nyy My),
// Hz = -Nzz Mz. The tensor is laid out on a grid of px x py >= (2 nx - 1) x
// (2 ny - 1) offsets (lengths FFTW is fast at, py even), wrapping around, so
// a circular convolution of M zero-padded to that grid is the exact
// (non-periodic) sum over the film's cells. The kernel's transform K = -N^
// is real (Nxx, Nyy, Nzz even in both offsets, Nxy odd in both) and even or
// odd in ky, so half of it along ky is kept (DemagKernel), made once per
// mesh in double precision and shared by every Demag of that mesh.
//
// Each evaluation is pruned to the film and packs pairs of real fields into
// complex ones (FFTW's complex transforms are the faster ones here):
//   1. along x, the film's ny rows only: Z = Mx + i My by one complex
//      transform a row, and Mz of two rows at a time as one (separated
//      again by symmetry, Mz^(kx) = (Q^(kx) + conj Q^(-kx)) / 2, ...);
//   2. along y, per block of columns kx (each with its mirror px - kx), in
//      contiguous buffers of their own. Half of each padded column is 0
//      and half of its result is wanted, so the transform of length py is split by the parity of ky
//      into two of length hy = py/2:
//          X(2k) = DFT_hy[x](k),  X(2k + 1) = DFT_hy[w^j x_j](k),
//          x_j = IDFT_hy[X(2k)](j) + w^-j IDFT_hy[X(2k + 1)](j),  j < hy,
//      w = exp(-2 pi i / py). The mirror column is taken conjugated, so that
//      with A = Z^(kx, ky) and B = conj Z^(-kx, -ky) (the transform of the
//      conjugated mirror) the kernel acts point by point:
//          U = S A + (D + i X) B         (Hx + i Hy)^ at (kx, ky)
//          V = S B + (D - i X) A         its conjugate at (-kx, -ky)
//      S = (Kxx + Kyy)/2, D = (Kxx - Kyy)/2, X = Kxy; Hz^ = Kzz Mz^;
//   3. back along x, the film's rows and cells only, added to the field.
// Rows and column blocks are the team's tasks: the same arithmetic on any
// thread, so the field never depends on the number of threads; the vector
// loops (detail/lanes.h) give the same bits with SSE2 and with AVX2.
//
// The field of any other magnetization on the same mesh (the stray field
// of a hard-bias magnet over an element, say) is Field() of it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "magnetics/detail/fftw.h"
#include "magnetics/detail/team.h"
#include "magnetics/film.h"

namespace velmorin::magnetics {

// The transformed tensor of a mesh. Per column kx <= px/2, the values at
// even ky = 2k for k < even and at odd ky = 2k + 1 for k < odd (the others
// mirror them: K(py - ky) = K(ky), X with a sign), each class as four arrays
// S, D, X, Kzz, scaled by -1/(px py) (FFTW's transforms are unnormalised).
struct DemagKernel {
    Mesh mesh;
    int px = 1, py = 2, hy = 1;  // padded grid; hy = py / 2
    int kx_half = 1;             // px / 2 + 1 columns
    int even = 1, odd = 1;       // values kept per column in each class
    std::vector<double> values;  // [kx][even: S D X Kzz][odd: S D X Kzz]

    std::size_t ColumnSize() const { return 4 * static_cast<std::size_t>(even + odd); }
    const double* Even(int kx) const { return values.data() + kx * ColumnSize(); }
    const double* Odd(int kx) const { return Even(kx) + 4 * static_cast<std::size_t>(even); }

    // The kernel of `mesh`, computed on the team's threads, or the one
    // already made for it while that is still in use (or the last one
    // made). Throws std::bad_alloc.
    static std::shared_ptr<const DemagKernel> Of(const Mesh& mesh, detail::ThreadTeam& team);
    static std::size_t Bytes(const Mesh& mesh);
};

struct DemagPasses;  // the hot loops (demag.cpp)

// Work for each row of the film, called through a pointer to a callable
// that outlives the call (no copy, no allocation).
class RowWork {
  public:
    template <class F>
    RowWork(const F& f)  // NOLINT: made from any callable, like a function
        : object_(&f), call_([](const void* o, int row) { (*static_cast<const F*>(o))(row); }) {}
    void operator()(int row) const { call_(object_, row); }

  private:
    const void* object_;
    void (*call_)(const void*, int);
};

class Demag {
  public:
    // The kernel of `mesh` (DemagKernel::Of) and the buffers of the team's threads.
    // Throws std::bad_alloc.
    Demag(const Mesh& mesh, detail::ThreadTeam& team);

    // H_d (A/m) of M = ms m into `h` (overwritten).
    void Field(const VectorField& m, std::span<const double> ms, VectorField& h);

    // Adds H_d of the film's magnetization to `h` and returns E_d (J) when
    // `energy` is asked for (0 otherwise). `(*others)(row)`, when given, is
    // called for every row on the thread that reads it, before its
    // transform: the other terms write their fields there while the row is
    // in the cache.
    double AddField(const VectorField& m, std::span<const double> ms, VectorField& h, bool energy,
                    const RowWork* others = nullptr);

    // Memory a Demag of this mesh holds with this many threads (bytes), its
    // kernel included.
    static std::size_t Bytes(const Mesh& mesh, int threads);

    int PaddedX() const { return px_; }
    int PaddedY() const { return py_; }

    // Column blocks of the step along y (tasks of the team).
    int Blocks() const { return blocks_; }

  private:
    friend struct DemagPasses;
    struct Scratch {
        detail::ComplexBuffer x_in;              // px, its padding stays 0
        detail::ComplexBuffer x_out, x_q, x_hz;  // px
        detail::ComplexBuffer columns, spectra;  // 6 block_ columns of col_stride_
    };
    enum class Mode { kOverwrite, kAdd };
    double Run(const VectorField& m, std::span<const double> ms, VectorField& h, Mode mode,
               bool energy, const RowWork* others);

    Mesh mesh_;
    detail::ThreadTeam& team_;
    std::shared_ptr<const DemagKernel> kernel_;
    int px_ = 1, py_ = 2, hy_ = 1, kx_half_ = 1;
    int block_ = 1;  // columns kx a block
    int blocks_ = 1;
    int group_ = 1;               // blocks a task
    std::size_t col_stride_ = 0;  // complex values from a column to the next (>= hy)

    // w^iy and w^-iy, iy < ny, as tables of 2 ny doubles each: (wr, wr)
    // and (-wi, wi) per row of w^iy, then the same of w^-iy.
    std::vector<double> twiddle_;
    // The spectra between the passes, ny rows each: Z's (px values a row)
    // and Mz's (px / 2 + 1).
    std::size_t z_stride_ = 0, q_stride_ = 0;  // complex values a row
    detail::ComplexBuffer z_, q_;
    std::vector<Scratch> scratch_;
    detail::Plan forward_x_, back_x_;
    // Along y: forward and back, for a whole block and for the last one.
    detail::Plan forward_y_, back_y_, forward_y_tail_, back_y_tail_;
    std::vector<double> row_energy_;  // per row, summed in order
};

}  // namespace velmorin::magnetics
