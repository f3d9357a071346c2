exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact exact
over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over over
b
b
b
b
b
b
b
