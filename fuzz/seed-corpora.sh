#!/bin/sh
# Seeds the fuzz targets' corpora in build/fuzz/corpus from the repository's own files: the demo scenes (as they are,
# and saved as scene files by the scene-file target), their meshes, the line-settings files (and those the demo
# scenes' line sets write), the pictures, the `ui` scripts the tests run and the ini and preset stores the plug-in
# writes. Files already there stay.
set -e
fuzz=${1:-build/fuzz}
corpus=$fuzz/corpus
for t in chunk_reader obj_reader png_reader ui_script scene_reader scene_file kv3_reader ini_reader; do
  mkdir -p "$corpus/$t"
done
cp -n scenes/*.json "$corpus/scene_reader/"
# The scene format's words and the names of every registered class, its blocks, parameters and functions.
KORVO3_FUZZ_WRITE_DICT=$fuzz/scene_names.dict "$fuzz/fuzz/fuzz_scene_reader"
cat fuzz/scene_reader.dict "$fuzz/scene_names.dict" > "$fuzz/scene_reader.dict"
cp -n scenes/meshes/*.obj "$corpus/obj_reader/"
cp -n fuzz/seeds/kv3_reader/* scenes/lines-settings/*.kv3 "$corpus/kv3_reader/"
find . -path ./build -prune -o -name '*.png' -size -256k -print | while read -r f; do
  cp -n "$f" "$corpus/png_reader/$(echo "${f#./}" | tr / _)"
done
KORVO3_FUZZ_WRITE_SEEDS=$corpus/scene_file "$fuzz/fuzz/fuzz_scene_file"
# The chunk reader takes a knob byte and a stream: the scene files as they are.
cp -n "$corpus"/scene_file/*.merge "$corpus/chunk_reader/"
KORVO3_FUZZ_WRITE_SEEDS=$corpus/ini_reader "$fuzz/fuzz/fuzz_ini_reader"
# The line sets of the demo scenes, as `save` writes them.
KORVO3_FUZZ_WRITE_SEEDS=$corpus/kv3_reader "$fuzz/fuzz/fuzz_kv3_reader"
KORVO3_FUZZ_WRITE_SEEDS=$corpus/png_reader "$fuzz/fuzz/fuzz_png_reader"
# Every script the tests hand to `ui`: the raw strings and script files of tests/ that are arrays of actions.
python3 - "$corpus/ui_script" <<'PY'
import pathlib, re, sys, hashlib
out = pathlib.Path(sys.argv[1])
for p in pathlib.Path('tests').rglob('*'):
    if p.suffix not in ('.cpp', '.cmake', '.h'):
        continue
    text = p.read_text(errors='replace')
    for s in re.findall(r'R"\((\[.*?\])\)"', text, re.S) + re.findall(r'\n(\[\{"action".*?\}\])\n', text, re.S):
        if '"action"' in s:
            (out / hashlib.sha1(s.encode()).hexdigest()[:16]).write_text(s)
PY
