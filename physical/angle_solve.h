// Magnetization angles of a physical design: the screened Laplace equation
// solved directly on the mesh, in double precision.
//
// Equation, mesh and edge values are those of physical_model.h. The angles
// are affine in the field, theta(H) = theta_bias + H theta_unit, where
// theta_bias solves the equation with bias b and every edge node 0, and
// theta_unit with bias 0 and row 0 (columns 1 to cols - 2) at max_angle, every
// other edge node 0. So a whole transfer curve costs two solves.
//
// Algorithm. On the interior nodes ((rows - 2) x (cols - 2)) the five-point
// operator with Dirichlet edges is diagonalised exactly by the type-I sine
// transform along each side (FFTW's RODFT00): with p = 1 .. cols - 2 and
// q = 1 .. rows - 2 its eigenvalues are
//     -(4 sin^2(pi p / (2 (cols - 1))) / hx^2 + 4 sin^2(pi q / (2 (rows - 1))) / hy^2).
// The known edge values move to the right-hand side; one forward transform,
// a division by (eigenvalue - 1/lambda^2) per mode and one more transform
// (the type-I transform is its own inverse up to 2 (n + 1) per side) give the
// solution: O(n log n), about 1e-15 relative. On a mesh whose sides FFTW
// does not both transform fast (a cell count with a large prime factor),
// the transform runs along x only, over a fast length (past the element's
// edge where x itself is slow, a source on the edge's column holding it at
// 0), and along y each mode's tridiagonal system is solved directly: the
// same solution to rounding, at a cost that follows the node count. The two
// solves of a basis run on two threads where the mesh is large; each is the
// same arithmetic on either thread, so the result never depends on the
// number of threads.
//
// Layout: rows x cols nodes, row-major, row 0 (the air-bearing edge) first,
// edge nodes included; radians.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "physical/physical_model.h"

namespace velmorin {

struct AngleBasis {
    Mesh mesh;
    std::vector<double> bias;  // theta at field 0
    std::vector<double> unit;  // d theta / dH
};

// From this many nodes on, the two solves of a basis run on two threads
// when they may.
inline constexpr std::size_t kThreadedAngleNodes = 1 << 16;

// The basis of a design on its own mesh, or on `mesh` (a refined one, say),
// on up to `threads` threads (two at most, from kThreadedAngleNodes nodes
// on; the same bits on any number). Requires a design without a
// PhysicalDesignFault (on `mesh`: at least 3 x 3 nodes). Throws
// std::bad_alloc when memory runs out, and std::system_error when a thread
// cannot be started.
AngleBasis SolveAngleBasis(const PhysicalDesign& design);
AngleBasis SolveAngleBasis(const PhysicalDesign& design, const Mesh& mesh, int threads = 2);

// theta(H) = bias + H unit into `out` (mesh.Nodes() values).
void AnglesAt(const AngleBasis& basis, double field, std::span<double> out);

// The angles at one field by a single solve with that field's edge values and
// the bias together: what superposition must reproduce.
std::vector<double> SolveAngles(const PhysicalDesign& design, const Mesh& mesh, double field);

}  // namespace velmorin
