# The two commands of this project (see README.md).
.PHONY: test demo
test:
	tools/run-tests.sh
demo:
	tools/demo.sh
