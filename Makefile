# The two commands of this project (see README.md).
.PHONY: test demo fuzz
test:
	tools/run-tests.sh
demo:
	tools/demo.sh
# Only the fuzz targets of the native sanitizer build, SECONDS each (default 600).
fuzz:
	tools/install-deps.sh && FUZZ_SECONDS=$(or $(SECONDS),600) tools/native-tests.sh fuzz
