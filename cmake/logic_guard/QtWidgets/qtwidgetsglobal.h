// Every Qt Widgets header includes this one first. Logic code (velnor_logic)
// sees this file in its place, so such an include stops its compile.
#error "Qt Widgets in logic code: velnor_logic uses Qt Core, Network and Concurrent only (app/layers.txt)"
