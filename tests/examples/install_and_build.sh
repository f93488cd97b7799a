#!/bin/sh
# Installs this build into a scratch prefix, builds examples/ against the installed package as
# another project would, and runs the example (and the installed duzu2) on the demo acquisition.
# The prefix holds what a host links and the command, stripped: no export library, no debugging
# information, no symbol table in the command.
#
#   install_and_build.sh CMAKE BUILD_DIR SOURCE_DIR [EXTRA_LINKER_FLAGS]
set -eu
cmake_command=$1
build_dir=$2
source_dir=$3
linker_flags=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake_command" --install "$build_dir" --prefix "$work/prefix" > "$work/install.log"
"$cmake_command" -S "$source_dir/examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_EXE_LINKER_FLAGS="$linker_flags" > "$work/configure.log"
"$cmake_command" --build "$work/build" > "$work/build.log"

"$work/prefix/bin/duzu2" demo "$work/demo" > /dev/null
"$work/build/duzu2_example" "$work/demo/demo.unt" > "$work/example.out"
cat "$work/example.out"

grep -q '^  0  UV (254nm)$' "$work/example.out"
grep -q '^ 12  Solvent D$' "$work/example.out"
grep -q '^UV (254nm): 1200 points, 0 to 600 s$' "$work/example.out"
# The C example, built by CMake (DuzU2::duzu2_c) and by pkg-config, each run on the demo.
LD_LIBRARY_PATH="$work/prefix/lib" "$work/build/duzu2_c_example" "$work/demo" > "$work/c-example.out"
grep -q '^ 12  Solvent D  *300 points  %$' "$work/c-example.out"
grep -q '^trace 0 ends at 600.0 s with ' "$work/c-example.out"
PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --exists duzu2
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -pedantic -Werror "$source_dir/examples/c/read_acquisition.c" \
    $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs duzu2) \
    $linker_flags -o "$work/c_example_pc"
LD_LIBRARY_PATH="$work/prefix/lib" "$work/c_example_pc" "$work/demo" | cmp - "$work/c-example.out"
test -L "$work/prefix/lib/libduzu2_c.so.1" || { echo "not installed: libduzu2_c.so.1"; exit 1; }
# A damaged block: the example's error line says what is wrong and where, not only the status.
cp -r "$work/demo" "$work/damaged"
byte=$(od -An -tu1 -j 40000 -N 1 "$work/damaged/demo.unt" | tr -d ' ')
printf "\\$(printf '%03o' $((255 - byte)))" |
    dd of="$work/damaged/demo.unt" bs=1 seek=40000 conv=notrunc 2> /dev/null
if "$work/build/duzu2_example" "$work/damaged/demo.unt" > /dev/null 2> "$work/damaged.err"; then
    echo "the example read a damaged acquisition"; exit 1
fi
cat "$work/damaged.err"
grep -q '^duzu2_example: component error: .*demo.unt: trace block 5: checksum mismatch in bytes .* (IDispatch error #4, status 0x80040204)$' \
    "$work/damaged.err"
for header in duzu2.h analysis/Analysis.h contracts/IAnalysis.h platform/HResult.h records/TraceDeclaration.h \
              spectra/UvDataWrapper.h trace/TraceDataWrapper.h utilities/Utilities.h; do
    test -f "$work/prefix/include/duzu2/$header" || { echo "not installed: $header"; exit 1; }
done
for unwanted in include/duzu2/export lib/libduzu2_export.a lib/libduzu2_plot.a lib/libduzu2_demo.a; do
    test ! -e "$work/prefix/$unwanted" || { echo "installed, but no host links it: $unwanted"; exit 1; }
done
# An unstripped ELF file has a symbol table (.symtab); debugging information is in .debug_*.
sections() { readelf --section-headers --wide "$1"; }
if sections "$work/prefix/bin/duzu2" | grep -q -e '\.symtab' -e '\.debug_'; then
    echo "installed unstripped: bin/duzu2"; exit 1
fi
for archive in "$work/prefix/lib/"*.a; do
    if sections "$archive" | grep -q '\.debug_'; then
        echo "installed with debugging information: $archive"; exit 1
    fi
done
find "$work/prefix" -name '*.so' | while read -r shared; do
    if sections "$shared" | grep -q -e '\.symtab' -e '\.debug_'; then
        echo "installed unstripped: $shared"; exit 1
    fi
done
echo "installed package builds and runs"
