# The two commands of this project (see README.md).
.PHONY: test demo fuzz
test:
	scripts/run-tests.sh
demo:
	demo/demo.sh
# Only the fuzz targets of the native sanitizer build, SECONDS each (default 600).
fuzz:
	scripts/install-deps.sh && FUZZ_SECONDS=$(or $(SECONDS),600) scripts/native-tests.sh fuzz
