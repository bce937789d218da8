"""What the benches and the tests that hold the game to figures share: the frame benchmark's
runs of a program (`runs`, on the harness's XServer and Game), the keys of its sessions
(`keys`), what a process used (`figures`), the targets the game is held to (`targets`) and
the fragments of figures the docs show (`fragment`).

bench/ and tests/ both import it; it imports only the harness (tests.harness), so tests/
never imports bench/. tests/guard/imports.py checks that order.
"""
